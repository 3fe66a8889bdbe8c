#include "platform/audio/pcm_format.h"
