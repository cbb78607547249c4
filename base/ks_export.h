// Export macro of the utility library (ks::base) and the runtime.
//
// The library is compiled into KSLauncher.exe, which exports its functions
// and classes to the platform's other modules. Code compiled into the
// launcher (and the test programs that link the library statically) sees
// KS_BASE_IMPLEMENTATION and marks the names for export; a module that
// imports them from KSLauncher.exe sees dllimport.
#ifndef KS_BASE_KS_EXPORT_H_
#define KS_BASE_KS_EXPORT_H_

#if defined(KS_BASE_IMPLEMENTATION)
#define KS_BASE_API __declspec(dllexport)
#else
#define KS_BASE_API __declspec(dllimport)
#endif

#endif  // KS_BASE_KS_EXPORT_H_
