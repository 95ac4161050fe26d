/*
 * Keeps a table of menu entries and opens a screen for the ids it knows. registraEntradas turns
 * each table row into an entry and passes it through adiciona, which stores it and lets the
 * OnAddForm handler change the stored copy. AbrirForm then looks the id up with entrada and runs a
 * screen through executa, so an id opens nothing until the entries have been registered.
 */
#include "shell/catalogo_menu.h"

#include "platform/ui/tela_em_construcao.h"

#include <QDialog>

namespace tavir {

namespace {

// Obligations "rec": the value the add handler derives from the first record stands.
constexpr const char16_t *kDoRegistro = u"rec";

// One row of the table, with texts as UTF-16 literals so that the whole table can be constexpr;
// registraEntradas converts them to QString.
struct LinhaEntrada
{
    double id;
    const char16_t *titulo;
    const char16_t *obrigatoriedades;
    bool exigeMovimento;
    // Record ids separated by commas, without spaces, as the split does not trim; empty for none.
    const char16_t *registros;
};

// The entries the main window's buttons, actions and list-item redirects open. The apuração and
// DeSTDA entries carry their obligations here and no record ids until the layout has their records.
constexpr LinhaEntrada kEntradas[] = {
    {1, u"", u"*", false, u""},
    {13, u"Iniciar \\ Novo Documento", u"*", false, u""},
    {14, u"Iniciar \\ Importar arquivo", u"*", false, u""},
    {15, u"Iniciar \\ Abrir documento", u"*", false, u""},
    {274, u"Iniciar \\ Ler arquivo-TAVIR", u"*", false, u""},
    {287, u"Iniciar \\ Inserir GI-ICMS", u"D", true, u""},
    {124, u"Menu Carregar arquivo-texto ", u"*D", true, u""},
    {201, u"Menu Carregar documentos ", u"D", true, u""},
    {266, u"Menu Carregar documentos ", u"D", true, u""},
    {19, u"", u"*", true, u"0000,0001,0002,0005,0030,0035,0040,0045,F020,F200,F250"},
    {20, u"Participante", kDoRegistro, true, u"0150,0175"},
    {16, u"Encerrar \\ Conclusão \\ Validar", u"*", false, u""},
    {17, u"Encerrar \\ Gerar Documento", u"*", true, u"0000"},
    {18, u"Encerrar \\ Transmitir", u"*", true, u"0000"},
    {93, u"Apuração do IPI ", u"D", false, u""},
    {98, u" Apuração do ICMS ", u"DI", false, u""},
    {125, u"Gerar Arquivo TXT", u"*", true, u"0000"},
    {200, u"Ajustes da apuração do ICMS ", u"DI", false, u""},
    {204, u"", u"*", false, u""},
    {207, u"Dados Cadastrais ", u"BDGI", false, u""},
    {208, u"Informações econômico-fiscais ", u"BCDEFGIQ", false, u""},
    {209, u"Dados Cadastrais ", u"BDGI", false, u""},
    {210, u"Dados Cadastrais ", u"BDGI", false, u""},
    {216, u"Utilitários \\ Migração ZET1 - TAVIR", u"*", false, u""},
    {217, u"Identificação do contribuinte", u"*", false, u""},
    {218, u"Tabelas do contribuinte", u"BDGIKMNOPQ", false, u""},
    {222, u"Dados Cadastrais ", u"*", false, u""},
    {231, u"Apuração do ICMS", u"D", true, u""},
    {232, u"", u"D", true, u""},
    {236, u"Registros de controle ", u"BMNOP", false, u""},
    {237, u"Observações ", u"BDGIMNOP", false, u""},
    {238, u"Registros contábeis ", u"GIKL", false, u""},
    {239, u"Informações complementares ", u"R", false, u""},
    {241, u"Livros e mapas da apuração ", u"BDGIKMNOP", false, u""},
    {242, u"Livros e mapas da apuração ", u"DE", false, u""},
    {243, u"Tabelas ", u"BDGIKMNOPQ", false, u""},
    {244, u"Relatórios ", u"BDGI", false, u""},
    {245, u"Críticas ", u"BDGI", false, u""},
    {248, u"Cópias ", u"*", false, u""},
    {250, u"Configurar aplicativo ", u"*", false, u""},
    {254, u"Encerrar \\ Gerar GNRE", u"*", true, u"0000"},
    {264, u"Menu GIAF ", u"*D", true, u""},
    {290, u"FAQ - Perguntas e Respostas", u"*", false, u""},
    {303, u"Editar \\DeSTDA", u"S", true, u""},
};

} // namespace

TCatalogoMenu::~TCatalogoMenu() = default;

// Appends without clearing, so a second call would store every entry twice.
void TCatalogoMenu::registraEntradas()
{
    for (const LinhaEntrada &l : kEntradas) {
        TEntradaMenu e;
        e.IDFormulario = l.id;
        e.TituloForm = QString::fromUtf16(l.titulo);
        const QString registros = QString::fromUtf16(l.registros);
        // Splitting an empty text would give a list with one empty id, not an empty list. Entry
        // 20, with "0150,0175", gets two ids.
        if (!registros.isEmpty())
            e.TiposRegistro = registros.split(QLatin1Char(','));
        e.ExigeMovimentoAberto = l.exigeMovimento;
        // The record ids must be set before this call, as the handler runs inside it. The
        // reference is used before the next entry is added, so growth of the list cannot disturb
        // it.
        TEntradaMenu &registrada = adiciona(e);
        // The registration's own obligations replace what the add handler derived.
        const QString obrigatoriedades = QString::fromUtf16(l.obrigatoriedades);
        // Entry 20 keeps what the handler left; entry 287 ends with "D" whatever the handler
        // wrote.
        if (obrigatoriedades != QString::fromUtf16(kDoRegistro))
            registrada.Obrigatoriedades = obrigatoriedades;
    }
}

TEntradaMenu &TCatalogoMenu::adiciona(const TEntradaMenu &pEntrada)
{
    m_entradas.push_back(pEntrada);
    // The handler is optional and gets the stored entry, not the caller's, so its changes last.
    if (OnAddForm)
        OnAddForm(*this, m_entradas.back());
    return m_entradas.back();
}

// Compares ids exactly, as doubles; with duplicates the first registered wins, and an unknown id
// gives null.
const TEntradaMenu *TCatalogoMenu::entrada(double pId) const
{
    for (const TEntradaMenu &e : m_entradas)
        if (e.IDFormulario == pId)
            return &e;
    return nullptr;
}

// Every known id opens the same screen, whatever its entry holds.
void TCatalogoMenu::AbrirForm(double NumItem, double, QObject *, QWidget *Owner)
{
    if (!entrada(NumItem))
        return;
    TfrmTelaEmConstrucao tela(Owner);
    executa(tela);
}

// Nothing to destroy: the screen of AbrirForm is a local that is gone when that call returns.
void TCatalogoMenu::DestroiFormulario(double) {}

int TCatalogoMenu::executa(QWidget &pForm)
{
    // A widget that is not a QDialog is not shown and gives 0, the same value as
    // QDialog::Rejected.
    auto *d = qobject_cast<QDialog *>(&pForm);
    return d ? d->exec() : 0;
}

} // namespace tavir
