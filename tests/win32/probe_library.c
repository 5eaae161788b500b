/* A library with one data export, for the tests of library loading. */
__declspec(dllexport) int portun_probe_value = 42;
