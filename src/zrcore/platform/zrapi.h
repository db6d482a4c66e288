// The interface of zrCore39.  The library is built with hidden visibility:
// only what its public headers declare between ZRCORE_API_BEGIN and
// ZRCORE_API_END (every public header wraps its declarations so), or what
// carries ZRCORE_API, is exported to the program and the plug-in.  Helpers
// of one source file stay in an unnamed namespace; helpers shared inside the
// library live in headers under a detail/ folder and are not exported.
#ifndef ZRCORE_PLATFORM_ZRAPI_H
#define ZRCORE_PLATFORM_ZRAPI_H

#if defined(__GNUC__)
#define ZRCORE_API __attribute__((visibility("default")))
#define ZRCORE_API_BEGIN _Pragma("GCC visibility push(default)")
#define ZRCORE_API_END _Pragma("GCC visibility pop")
#else
#define ZRCORE_API
#define ZRCORE_API_BEGIN
#define ZRCORE_API_END
#endif

#endif  // ZRCORE_PLATFORM_ZRAPI_H
