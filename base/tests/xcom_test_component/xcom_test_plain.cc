// A library that is no component: it lacks DllGetClassObject.
#include <windows.h>

extern "C" __declspec(dllexport) int __stdcall XcomTestPlainMarker() { return 1; }
