/*
 * Keeps a process-wide map from English source texts to Portuguese ones and answers from it in two
 * ways: textoRecurso() looks a text up directly, while Qt's widgets reach the same map through a
 * translator installed on the application. traduzRecursos() fills the map from the fixed table and
 * traduzRecurso() adds or replaces single entries. carregaTraducaoQt() puts Qt's own catalogue
 * behind that translator and sets the default locale and the dates of file dialogs. The translator
 * is created by the first replacement made once an application object exists.
 */
#include "platform/ui/traduz_recursos.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <utility>

namespace tavir {

namespace {

// Keys match exactly, with case and ampersand: "&Yes" is found and "Yes" is not, and "and" and
// "AND" are separate entries. Rows are applied from top to bottom and a later one overwrites an
// earlier one, so a repeated key such as "AND" must carry the same Portuguese text each time.
constexpr TRecursoTraduzido kTabela[] = {
    // Message boxes
    {u"&Yes", u"Sim"},
    {u"&No", u"Não"},
    {u"Information", u"Informação"},
    {u"Error", u"Erro"},
    {u"Warning", u"Informação"},
    {u"Confirm", u"Confirme"},
    {u"&All", u"&Todos"},
    {u"N&o to All", u"Não para todos"},
    {u"Yes to &All", u"Sim para todos"},
    // Filter operators, date ranges and value lists
    {u"equals", u"igual"},
    {u"does not equal", u"diferente"},
    {u"is less than", u"menor que"},
    {u"is less than or equal to", u"menor ou igual a"},
    {u"is greater than", u"maior que"},
    {u"is greater than or equal to", u"maior ou igual a"},
    {u"like", u"contem"},
    {u"not like", u"não contem"},
    {u"between", u"no intervalo"},
    {u"not between", u"fora do intervalo"},
    {u"in", u"pertence"},
    {u"not in", u"não pertence"},
    {u"is yesterday", u"foi ontem"},
    {u"is today", u"é hoje"},
    {u"is tomorrow", u"é amanhã"},
    {u"is last 7 days", u"últimos sete dias"},
    {u"is last week", u"última semana"},
    {u"is last 14 days", u"últimos 14 dias"},
    {u"is last two weeks", u"últimas duas semanas"},
    {u"is last 30 days", u"últimos 30 dias"},
    {u"is last month", u"último mês"},
    {u"is last year", u"último ano"},
    {u"is past", u"no passado"},
    {u"is this week", u"esta semana"},
    {u"is this month", u"este mês"},
    {u"is this year", u"este ano"},
    {u"is next 7 days", u"próximos 7 dias"},
    {u"is next week", u"próxima semana"},
    {u"is next 14 days", u"próximos 14 dias"},
    {u"is next two weeks", u"próximas duas semanas"},
    {u"is next 30 days", u"próximos 30 dias"},
    {u"is next month", u"próximo mês"},
    {u"is next year", u"próximo ano"},
    {u"is future", u"no futuro"},
    {u"and", u"E"},
    {u"or", u"OU"},
    {u"not", u"NÂO"},
    {u"blank", u"VAZIO"},
    {u"is blank", u"vazio"},
    {u"is not blank", u"não vazio"},
    {u"begins with", u"inicia com"},
    {u"does not begin with", u"não inica com"},
    {u"ends with", u"finaliza com"},
    {u"does not end with", u"não finaliza com"},
    {u"contains", u"contem"},
    {u"does not contain", u"não contem"},
    {u"(All)", u"(Todos)"},
    {u"(Custom...)", u"(Personalizar...)"},
    {u"(Blanks)", u"(Branco)"},
    {u"(NonBlanks)", u"(Preenchido)"},
    // Filter control and filter builder
    {u"AND", u"E"},
    {u"OR", u"OU"},
    {u"NOT AND", u"NÃO E"},
    {u"NOT OR", u"NÃO OU"},
    {u"Filter", u"Filtro"},
    {u"Add &Condition", u"Add &Condição"},
    {u"Add &Group", u"Add &Grupo"},
    {u"&Remove Row", u"&Remove Linha"},
    {u"Clear &All", u"Limp&ar Tudo"},
    {u"press the button to add a new condition", u"pressione o botão para adicionar uma nova condição"},
    {u"applies to the following conditions", u"aplicar para as seguintes condições"},
    {u"<root>", u"<raiz>"},
    {u"<empty>", u"<vazio>"},
    {u"Can't build filter from source", u"Não pode construir o filtro a partir da fonte"},
    {u"Custom Filter", u"Personalizar Filtro"},
    {u"Invalid value", u"Regra inválida"},
    {u"Use", u"Usar"},
    {u"to represent any single character", u"para representar qualquer caracter"},
    {u"to represent any series of characters", u"para representar qualquer conjunto de caracter"},
    {u"AND", u"E"},
    {u"OR", u"OU"},
    {u"Show rows where:", u"Mostre linhas onde:"},
    {u"Filter builder", u"Construtor de Filtros"},
    {u"untitled.flt", u"novo_filtro.flt"},
    {u"Open an existing filter", u"Abrir um filtro"},
    {u"Save the active filter to file", u"Salvar filtro para arquivo"},
    {u"&Save As...", u"&Salvar como..."},
    {u"Save As|Saves the active filter with a new name", u"Salvar como|Salvar filtro com novo nome"},
    {u"&Open...", u"&Abrir..."},
    {u"Open|Opens an existing filter", u"Abrir|Abrir um filtro existente"},
    {u"&Apply", u"&Aplicar"},
    {u"OK", u"OK"},
    {u"Cancel", u"Cancela"},
    {u"flt", u"flt"},
    {u"Filters (*.flt)|*.flt", u"Filtros (*.flt)|*.flt"},
};
static_assert(std::size(kTabela) == 94);

QHash<QString, QString> &substitutos()
{
    static QHash<QString, QString> h;
    return h;
}

// Qt's widgets ask for their texts by source text: the replaced ones come back in Portuguese,
// whatever the context.
class TradutorRecursos : public QTranslator
{
public:
    using QTranslator::QTranslator;
    // The base class reports empty while no catalogue file is loaded, and Qt announces no language
    // change for an empty translator. traduzRecurso() therefore fills the map before it installs
    // this one.
    bool isEmpty() const override { return substitutos().isEmpty(); }
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        if (!sourceText)
            return {};
        const QString origem = QString::fromUtf8(sourceText);
        // The filter builder's "Cancela" is its own button's; Qt's dialogs say "Cancelar".
        if (origem == QLatin1String("Cancel"))
            return QStringLiteral("Cancelar");
        // Both answers come before the map. With the table applied, "Cancel" gives "Cancela" in
        // textoRecurso() and "Cancelar" in Qt's widgets, and traduzRecurso() cannot change the
        // latter.
        if (origem == QLatin1String("&Cancel"))
            return QStringLiteral("&Cancelar");
        // An unknown text gives a null string, which makes Qt ask the next translator and in the
        // end keep the source text.
        return substitutos().value(origem);
    }
};

// The file dialog's "Date Modified" column in pt-BR (dd/MM/yyyy HH:mm), whatever the machine's
// locale: Qt's file system model formats it with the system locale.
class DatasPtBr : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &pIndice, int pPapel) const override
    {
        // Column 3 holds the modification date: 2 March 2026 at 14:05 shows as "02/03/2026 14:05".
        // The index belongs to this proxy, so it is mapped to the source before the file system
        // model sees it. Other roles and columns pass through unchanged.
        if (pPapel == Qt::DisplayRole && pIndice.column() == 3)
            if (auto *m = qobject_cast<QFileSystemModel *>(sourceModel()))
                return QLocale().toString(m->lastModified(mapToSource(pIndice)), QStringLiteral("dd/MM/yyyy HH:mm"));
        return QIdentityProxyModel::data(pIndice, pPapel);
    }
};

// Gives every file dialog of the program, when it first shows, the pt-BR dates above.
class DatasDoDialogoDeArquivos : public QObject
{
public:
    using QObject::QObject;
    // Installed on the application, this sees the events of many objects, so the cheap type test
    // comes first. It returns false in each case, which lets the event go on to its receiver.
    bool eventFilter(QObject *pObjeto, QEvent *pEvento) override
    {
        if (pEvento->type() == QEvent::Show)
            if (auto *d = qobject_cast<QFileDialog *>(pObjeto); d && !d->property("tavirDatasPtBr").toBool()) {
                d->setProperty("tavirDatasPtBr", true);
                // A proxy the caller has set stays in place, and such a dialog keeps that proxy's
                // dates. Ours is a child of the dialog and is deleted with it.
                if (!d->proxyModel())
                    d->setProxyModel(new DatasPtBr(d));
            }
        return false;
    }
};

TradutorRecursos *&tradutor()
{
    static TradutorRecursos *t = nullptr;
    return t;
}

} // namespace

std::span<const TRecursoTraduzido> tabelaRecursos()
{
    return kTabela;
}

void traduzRecurso(const QString &pPlataforma, const QString &pPortugues)
{
    // The map is filled before the translator is installed, since isEmpty() reads it then. Once
    // installed, the translator reads the map at each request, so later replacements need no new
    // installation.
    substitutos().insert(pPlataforma, pPortugues);
    if (!tradutor() && QCoreApplication::instance()) {
        tradutor() = new TradutorRecursos(QCoreApplication::instance());
        QCoreApplication::installTranslator(tradutor());
    }
}

void traduzRecursos()
{
    // The flag keeps a second call from overwriting replacements made since the first one. It is
    // set even when no application object exists yet; the translator then waits for the next
    // traduzRecurso() call.
    static bool aplicado = false;
    if (aplicado)
        return;
    aplicado = true;
    for (const TRecursoTraduzido &r : kTabela)
        traduzRecurso(QString::fromUtf16(r.plataforma), QString::fromUtf16(r.portugues));
}

QString textoRecurso(const QString &pPlataforma)
{
    return substitutos().value(pPlataforma, pPlataforma);
}

// The locale, the date filter and the file kinds take effect even when the catalogue is missing
// and the result is false.
bool carregaTraducaoQt()
{
    // Dates, month and day names in Portuguese whatever the machine's locale.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Qt's file dialog writes its dates in the machine's locale: they go through ours.
    if (QCoreApplication::instance()) {
        // Static, so repeated calls reuse one filter; Qt moves a filter that is installed again
        // instead of calling it twice.
        static auto *filtro = new DatasDoDialogoDeArquivos(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filtro);
    }
    // The file dialog's kinds of entry, which Qt 6's Portuguese catalogue lacks.
    static const std::pair<const char16_t *, const char16_t *> kTiposArquivo[] = {
        {u"Folder", u"Pasta"}, {u"File Folder", u"Pasta de arquivos"}, {u"%1 File", u"Arquivo %1"},
        {u"File", u"Arquivo"}, {u"Drive", u"Unidade"}, {u"Alias", u"Atalho"}, {u"Shortcut", u"Atalho"}};
    // These become ordinary entries of the map. "%1 File" keeps its placeholder in "Arquivo %1",
    // which is filled after translation: "txt" gives "Arquivo txt".
    for (const auto &[plataforma, portugues] : kTiposArquivo)
        traduzRecurso(QString::fromUtf16(plataforma), QString::fromUtf16(portugues));
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    // The program's replacements keep the precedence (the translator installed last answers first).
    if (tradutor()) {
        QCoreApplication::removeTranslator(tradutor());
        QCoreApplication::installTranslator(tradutor());
    }
    return true;
}

} // namespace tavir
