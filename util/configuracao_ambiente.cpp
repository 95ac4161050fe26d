/*
 * Holds three settings in one shared in-memory object that the getters read and the setters change
 * for the whole program.
 */
#include "util/configuracao_ambiente.h"

namespace tavir::ambiente {

namespace {

struct Configuracao
{
    bool executarRegras = true;
    bool ignorarPerfil = false;
    QString perfil;
};

Configuracao &configuracao()
{
    // Built with its defaults on the first call, so code running during static initialisation can
    // use the settings too.
    static Configuracao c;
    return c;
}

} // namespace

bool ExecutarRegrasValidacao() { return configuracao().executarRegras; }
void setExecutarRegrasValidacao(bool pExecutar) { configuracao().executarRegras = pExecutar; }
bool IgnorarPerfilBaseLocal() { return configuracao().ignorarPerfil; }
void setIgnorarPerfilBaseLocal(bool pIgnorar) { configuracao().ignorarPerfil = pIgnorar; }
QString PerfilContribuinte() { return configuracao().perfil; }
void setPerfilContribuinte(const QString &pPerfil) { configuracao().perfil = pPerfil; }

} // namespace tavir::ambiente
