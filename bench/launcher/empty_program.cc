// A windowless program that does nothing: the launcher benchmark's measure
// of what starting any program costs.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return 0; }
