/*
 * Keeps named database connections as rows in memory and mirrors them in a JSON file. Reading
 * replaces all rows with those of the file, cuts overlong texts and sorts; each change to the rows
 * is followed by a rewrite of the whole file. Passwords stay protected in the rows and are opened
 * only when one connection is handed out. Load before changing anything, because a save writes
 * just the rows in memory and would drop those not yet read.
 */
#include "database/conexoes_armazenadas.h"

#include "database/processa_sql.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "util/protecao_dados.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace tavir {

namespace {

const QString kLocal = QStringLiteral("tbGenerico");

// The match is exact and case-sensitive, so "tbfirebird" counts as unknown.
bool tipoConhecido(const QString &pTipo)
{
    static const QStringList tipos = {QStringLiteral("tbGenerico"), QStringLiteral("tbFireBird"), QStringLiteral("tbMSSQL"),
                                      QStringLiteral("tbOracle"), QStringLiteral("tbAccess")};
    return tipos.contains(pTipo);
}

// Shorter texts come back whole; the length is counted in UTF-16 units.
QString corta(const QString &pTexto, int pTamanho) { return pTexto.left(pTamanho); }

} // namespace

QString TConexaoArmazenada::Descricao() const
{
    if (Tipo == kLocal) {
        // Joining "/dados/" and "base.fdb" first gives "/dados//base.fdb"; the expression then
        // folds the run of slashes into one, giving "/dados/base.fdb".
        QString caminho = ServerName.trimmed() + QLatin1Char('/') + DataBaseName.trimmed();
        static const QRegularExpression dobradas(QStringLiteral("/{2,}"));
        return caminho.replace(dobradas, QStringLiteral("/"));
    }
    if (tipoConhecido(Tipo))
        return ServerName.trimmed() + QLatin1Char(':') + DataBaseName.trimmed() + QLatin1Char(' ') + UserName.trimmed();
    return {};
}

TConexoesArmazenadas::TConexoesArmazenadas(QString pArquivo) : m_arquivo(std::move(pArquivo)) {}

QString TConexoesArmazenadas::nomeComSufixo(const QString &pNome, const QString &pSufixo)
{
    // The suffix is added before the replacement, since its dot is what completes "run.":
    // "CadastroRun.exe" becomes "CadastroRun", then "CadastroRun.cns" and finally "Cadastro.cns".
    QString nome = QFileInfo(pNome).completeBaseName() + pSufixo;
    return nome.replace(QStringLiteral("run."), QStringLiteral("."), Qt::CaseInsensitive);
}

QString TConexoesArmazenadas::arquivoPadrao()
{
    return AppPaths::programDir() + QLatin1Char('/') + nomeComSufixo(AppPaths::applicationName(), QStringLiteral(".cns"));
}

TDadosConexao TConexoesArmazenadas::conexaoLocalPadrao()
{
    TDadosConexao d;
    d.Name = QStringLiteral("Local");
    d.TipoBanco = TTipoBanco::tbGenerico;
    d.ServerName = AppPaths::programDir();
    d.DataBaseName = nomeComSufixo(AppPaths::applicationName(), QStringLiteral(".fdb"));
    return d;
}

void TConexoesArmazenadas::carrega()
{
    // Cleared before anything can fail, so an absent, unreadable or damaged file leaves no rows of
    // an earlier load behind.
    m_linhas.clear();
    QFile f(m_arquivo);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo de conexões %1.").arg(m_arquivo));
    QJsonParseError erro {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &erro);
    // Valid JSON whose root is not an object is also refused. An object without "conexoes" passes
    // and gives an empty store.
    if (erro.error != QJsonParseError::NoError || !doc.isObject())
        throw EInOutError(QStringLiteral("O arquivo de conexões %1 está danificado.").arg(m_arquivo));
    for (const QJsonValue &v : doc.object().value(QStringLiteral("conexoes")).toArray()) {
        const QJsonObject o = v.toObject();
        TConexaoArmazenada c;
        c.Nome = corta(o.value(QStringLiteral("Nome")).toString(), kTamanhoNome);
        c.Tipo = corta(o.value(QStringLiteral("Tipo")).toString(), kTamanhoTipo);
        c.ServerName = corta(o.value(QStringLiteral("ServerName")).toString(), kTamanhoServidor);
        c.DataBaseName = corta(o.value(QStringLiteral("DataBaseName")).toString(), kTamanhoBase);
        c.UserName = corta(o.value(QStringLiteral("UserName")).toString(), kTamanhoUsuario);
        // The password is not cut as the other texts are, because a shortened protected text could
        // no longer be opened.
        c.PassWord = o.value(QStringLiteral("PassWord")).toString();
        // Only the exact text "S" marks a row active; a missing or different value reads as
        // inactive.
        c.Ativa = o.value(QStringLiteral("Ativa")).toString() == QLatin1String("S");
        m_linhas.push_back(std::move(c));
    }
    ordena();
}

void TConexoesArmazenadas::grava()
{
    QJsonArray linhas;
    // Taken by reference, so a password protected here is also replaced in the row in memory.
    for (TConexaoArmazenada &c : m_linhas) {
        // A password an earlier store kept in the clear leaves the file with this save.
        if (!protecao::protegido(c.PassWord))
            c.PassWord = protecao::protege(c.PassWord);
        QJsonObject o;
        o.insert(QStringLiteral("Nome"), c.Nome);
        o.insert(QStringLiteral("Tipo"), c.Tipo);
        o.insert(QStringLiteral("ServerName"), c.ServerName);
        o.insert(QStringLiteral("DataBaseName"), c.DataBaseName);
        o.insert(QStringLiteral("UserName"), c.UserName);
        o.insert(QStringLiteral("PassWord"), c.PassWord);
        o.insert(QStringLiteral("Ativa"), c.Ativa ? QStringLiteral("S") : QStringLiteral("N"));
        linhas.append(o);
    }
    QJsonObject raiz;
    raiz.insert(QStringLiteral("conexoes"), linhas);
    const QByteArray texto = QJsonDocument(raiz).toJson(QJsonDocument::Indented);
    QDir().mkpath(QFileInfo(m_arquivo).absolutePath());
    QSaveFile f(m_arquivo);
    // The chain stops at the first failure. Permissions are narrowed before any content is
    // written, and the target is replaced only by commit, so a failure before it leaves the
    // previous file intact.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(texto) != texto.size() || !f.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo de conexões %1.").arg(m_arquivo));
}

int TConexoesArmazenadas::localiza(const QString &pNome, Qt::CaseSensitivity pCaso) const
{
    for (std::size_t i = 0; i < m_linhas.size(); ++i)
        if (m_linhas[i].Nome.compare(pNome, pCaso) == 0)
            return int(i);
    return -1;
}

int TConexoesArmazenadas::indiceAtiva() const
{
    for (std::size_t i = 0; i < m_linhas.size(); ++i)
        if (m_linhas[i].Ativa)
            return int(i);
    return -1;
}

void TConexoesArmazenadas::armazena(const TDadosConexao &pDados)
{
    const QString nome = corta(pDados.Name, kTamanhoNome);
    // The search uses the name already cut. A 60-character name is stored with 50, and searching
    // for the full one would add a second row each time it is saved.
    int i = localiza(nome);
    if (i < 0) {
        m_linhas.emplace_back();
        i = int(m_linhas.size()) - 1;
    }
    TConexaoArmazenada &c = m_linhas[std::size_t(i)];
    c.Nome = nome;
    c.Tipo = corta(TProcessaSQL::getTipoBanco(pDados.TipoBanco), kTamanhoTipo);
    c.ServerName = corta(pDados.ServerName, kTamanhoServidor);
    c.DataBaseName = corta(pDados.DataBaseName, kTamanhoBase);
    c.UserName = corta(pDados.UserName, kTamanhoUsuario);
    c.PassWord = protecao::protege(pDados.Password);
    // Sorting moves the rows, so neither i nor c may be used for this connection afterwards.
    ordena();
    if (m_linhas.size() == 1)
        m_linhas.front().Ativa = true;
    grava();
}

void TConexoesArmazenadas::marcaAtiva(const QString &pNome)
{
    // The comparison is exact; a name that matches no row leaves the store without an active one.
    for (TConexaoArmazenada &c : m_linhas)
        c.Ativa = c.Nome == pNome;
    grava();
}

void TConexoesArmazenadas::exclui(int pIndice)
{
    // An index out of range changes nothing and does not touch the file. Removing the active row
    // does not make another one active.
    if (pIndice < 0 || pIndice >= int(m_linhas.size()))
        return;
    m_linhas.erase(m_linhas.begin() + pIndice);
    grava();
}

TDadosConexao TConexoesArmazenadas::dados(int pIndice) const
{
    TDadosConexao d;
    if (pIndice < 0 || pIndice >= int(m_linhas.size()))
        return d;
    const TConexaoArmazenada &c = m_linhas[std::size_t(pIndice)];
    d.Name = c.Nome;
    d.TipoBanco = TProcessaSQL::getTipoBanco(c.Tipo);
    d.ServerName = c.ServerName;
    d.DataBaseName = c.DataBaseName;
    d.UserName = c.UserName;
    d.Password = protecao::desprotege(c.PassWord).value_or(QString());
    return d;
}

void TConexoesArmazenadas::ordena()
{
    // Stable, so rows with equal server and base keep their relative order. The comparison is
    // case-sensitive: "Zeta" comes before "alfa".
    std::stable_sort(m_linhas.begin(), m_linhas.end(), [](const TConexaoArmazenada &a, const TConexaoArmazenada &b) {
        if (a.ServerName != b.ServerName)
            return a.ServerName < b.ServerName;
        return a.DataBaseName < b.DataBaseName;
    });
}

} // namespace tavir
