// User bookkeeping of the one shared output stream.  The device paths join here.
#include "soundlib/output/output_stream.h"

#include <mutex>

namespace npdrx {
namespace {
struct Users {
  std::mutex lock;
  FillCallback firstFill = nullptr;
  void* firstContext = nullptr;
  FillCallback secondFill = nullptr;
  void* secondContext = nullptr;
  int32_t streamUsers = 0;
};
Users& SharedUsers() {
  static Users users;
  return users;
}
}  // namespace

void OpenStream(OutputStream* stream, FillCallback fill, void* context, const StreamFormat* format) {
  (void)stream;
  (void)format;
  Users& u = SharedUsers();
  std::lock_guard<std::mutex> hold(u.lock);
  if (u.streamUsers != 0) {
    u.secondFill = fill;
    u.secondContext = context;
  } else {
    u.firstFill = fill;
    u.firstContext = context;
  }
  ++u.streamUsers;
}

void CloseStream(OutputStream* stream) {
  (void)stream;
  Users& u = SharedUsers();
  std::lock_guard<std::mutex> hold(u.lock);
  if (u.streamUsers == 0) return;
  if (--u.streamUsers > 0) {
    u.secondFill = nullptr;
    u.secondContext = nullptr;
  } else {
    u.firstFill = nullptr;
    u.firstContext = nullptr;
  }
}

}  // namespace npdrx
