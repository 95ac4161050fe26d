// A shared library without the RUX media export, for the tests.
extern "C" __attribute__((visibility("default"))) int OutraFuncao()
{
    return 7;
}
