/* The browser plug-in interface as the library sees it: result codes, the instance and
 * stream records, and the two function tables, laid out field for field as browsers of
 * that interface lay them out (C layout, native alignment).  Only what the library reads
 * or fills is typed precisely; the browser services it never calls are opaque pointers of
 * the same size.  Plain C so a C host can include it too. */
#ifndef NPDRX_PLUGIN_API_H
#define NPDRX_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t NPError;
typedef int16_t NPReason;
typedef char* NPMIMEType;
typedef unsigned char NPBool;

enum {
  NPERR_NO_ERROR = 0,
  NPERR_GENERIC_ERROR = 1,
  NPERR_INVALID_INSTANCE_ERROR = 2,
  NPERR_INVALID_FUNCTABLE_ERROR = 3,
  NPERR_MODULE_LOAD_FAILED_ERROR = 4,
  NPERR_OUT_OF_MEMORY_ERROR = 5,
  NPERR_INVALID_PLUGIN_ERROR = 6,
  NPERR_INVALID_PLUGIN_DIR_ERROR = 7,
  NPERR_INCOMPATIBLE_VERSION_ERROR = 8,
  NPERR_INVALID_PARAM = 9
};

/* Why a stream ended. */
enum { NPRES_DONE = 0, NPRES_NETWORK_ERR = 1, NPRES_USER_BREAK = 2 };

/* How the browser delivers a stream. */
enum { NP_NORMAL = 1, NP_SEEK = 2, NP_ASFILE = 3, NP_ASFILEONLY = 4 };

/* How an instance is embedded. */
enum { NP_EMBED = 1, NP_FULL = 2 };

/* Interface version: major in the high byte, minor in the low byte. */
enum { NPVERS_HAS_NOTIFICATION = 9 };

/* One embedding page element: pdata is the plug-in's, ndata the browser's. */
typedef struct _NPP {
  void* pdata;
  void* ndata;
} NPP_t;
typedef NPP_t* NPP;

/* One delivered file: pdata is the plug-in's, the rest the browser's. */
typedef struct _NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  uint32_t end;
  uint32_t lastmodified;
  void* notifyData;
  const char* headers; /* present from minor version 17; never read here */
} NPStream;

typedef struct _NPSavedData {
  int32_t len;
  void* buf;
} NPSavedData;

struct _NPWindow; /* never looked into: the plug-in draws nothing */
struct _NPPrint;

typedef NPError (*NPP_NewProcPtr)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                                  char* argv[], NPSavedData* saved);
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData** save);
typedef NPError (*NPP_SetWindowProcPtr)(NPP instance, struct _NPWindow* window);
typedef NPError (*NPP_NewStreamProcPtr)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                                        uint16_t* stype);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP instance, NPStream* stream, const char* fname);
typedef int32_t (*NPP_WriteReadyProcPtr)(NPP instance, NPStream* stream);
typedef int32_t (*NPP_WriteProcPtr)(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer);
typedef void (*NPP_PrintProcPtr)(NPP instance, struct _NPPrint* platformPrint);
typedef int16_t (*NPP_HandleEventProcPtr)(NPP instance, void* event);
typedef void (*NPP_URLNotifyProcPtr)(NPP instance, const char* url, NPReason reason, void* notifyData);
typedef NPError (*NPP_GetValueProcPtr)(NPP instance, int variable, void* value);
typedef NPError (*NPP_SetValueProcPtr)(NPP instance, int variable, void* value);

/* Supplied by the browser, filled by the plug-in.  `size` is the browser's, in bytes. */
typedef struct _NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPP_NewProcPtr newp;
  NPP_DestroyProcPtr destroy;
  NPP_SetWindowProcPtr setwindow;
  NPP_NewStreamProcPtr newstream;
  NPP_DestroyStreamProcPtr destroystream;
  NPP_StreamAsFileProcPtr asfile;
  NPP_WriteReadyProcPtr writeready;
  NPP_WriteProcPtr write;
  NPP_PrintProcPtr print;
  NPP_HandleEventProcPtr event;
  NPP_URLNotifyProcPtr urlnotify; /* from minor version 9 */
  void* javaClass;                /* from minor version 9 */
  NPP_GetValueProcPtr getvalue;
  NPP_SetValueProcPtr setvalue;
} NPPluginFuncs;

/* A browser service the library never calls. */
typedef void (*NPN_UnusedProcPtr)(void);

typedef struct _NPNetscapeFuncs {
  uint16_t size;
  uint16_t version;
  NPN_UnusedProcPtr geturl;
  NPN_UnusedProcPtr posturl;
  NPN_UnusedProcPtr requestread;
  NPN_UnusedProcPtr newstream;
  NPN_UnusedProcPtr write;
  NPN_UnusedProcPtr destroystream;
  NPN_UnusedProcPtr status;
  NPN_UnusedProcPtr uagent;
  NPN_UnusedProcPtr memalloc;
  NPN_UnusedProcPtr memfree;
  NPN_UnusedProcPtr memflush;
  NPN_UnusedProcPtr reloadplugins;
  NPN_UnusedProcPtr getJavaEnv;
  NPN_UnusedProcPtr getJavaPeer;
  NPN_UnusedProcPtr geturlnotify;
  NPN_UnusedProcPtr posturlnotify;
  NPN_UnusedProcPtr getvalue;
  NPN_UnusedProcPtr setvalue;
  NPN_UnusedProcPtr invalidaterect;
  NPN_UnusedProcPtr invalidateregion;
  NPN_UnusedProcPtr forceredraw;
} NPNetscapeFuncs;

#ifdef __cplusplus
}
#endif

#endif
