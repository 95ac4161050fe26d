// A selector that reads the hook's variable without the test builds' guard.
#include <QByteArray>
QByteArray senha()
{
    return qgetenv("TAVIR_KELDOR_TESTE_SENHA");
}
