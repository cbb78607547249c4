// Export macro of KPGDataReport.dll.
//
// The DLL is built with KPG_DATAREPORT_IMPLEMENTATION defined and exports
// the classes marked with KPG_DATAREPORT_API; a program that includes these
// headers and links the import library imports them.
#ifndef DATAREPORT_KPG_EXPORT_H_
#define DATAREPORT_KPG_EXPORT_H_

#if defined(KPG_DATAREPORT_IMPLEMENTATION)
#define KPG_DATAREPORT_API __declspec(dllexport)
#else
#define KPG_DATAREPORT_API __declspec(dllimport)
#endif

#endif  // DATAREPORT_KPG_EXPORT_H_
