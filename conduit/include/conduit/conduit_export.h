// Export macro of conduit.dll. The library's own sources see
// CONDUIT_IMPLEMENTATION and export; a program that includes these headers
// and links libconduit.dll.a imports.
#ifndef CONDUIT_CONDUIT_EXPORT_H_
#define CONDUIT_CONDUIT_EXPORT_H_

#if defined(CONDUIT_IMPLEMENTATION)
#define CONDUIT_API __declspec(dllexport)
#else
#define CONDUIT_API __declspec(dllimport)
#endif

#endif  // CONDUIT_CONDUIT_EXPORT_H_
