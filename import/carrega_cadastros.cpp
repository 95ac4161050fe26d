// The registry lookups of the open period, loaded before documents are added to it.

#include "database/datamodules/dm.h"
#include "import/apoio_importacao.h"
#include "import/importa_bloco_generico.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/dataset/sql_connection.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <QHash>

#include <functional>

namespace tavir {

namespace {

// The rows of a participant identity: how many, their codes and the greatest code.
struct TGrupo
{
    int total = 0;
    QString maior;
    QStringList codigos;
};

QString texto(const FbResultSet &rs, int coluna)
{
    return rs.isNull(coluna) ? QString() : rs.asText(coluna);
}

// Runs a query in the import's transaction and hands every row to the reader; the statement is
// freed afterwards, also on failure.
void consulta(TSQLConnection *conexao, const QString &sql, const std::vector<FbValue> &parametros,
              const std::function<void(const FbResultSet &)> &leitor)
{
    FbTransaction &tr = TransacaoDaImportacao(conexao);
    FbStatement stmt(tr, sql);
    for (std::size_t i = 0; i < parametros.size(); ++i)
        stmt.setParameter(int(i), parametros[i]);
    FbResultSet rs = stmt.openCursor(tr);
    while (rs.next())
        leitor(rs);
}

bool temTabela(TSQLConnection *conexao, const QString &tabela)
{
    bool achou = false;
    consulta(conexao, QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = ?"), {FbValue(tabela)},
             [&](const FbResultSet &) { achou = true; });
    return achou;
}

// The participants of the period grouped by identity on this side: the database neither cuts a
// long list of codes nor runs two identities' texts together.
std::unique_ptr<TListaValoresParticipante> carregaParticipantes(TImportaBlocoGenerico &imp, bool estrangeiros)
{
    TDM *dm = imp.DataModule();
    if (!dm)
        throw EImportacao(QStringLiteral("Módulo de dados não definido para a importação."));
    const int movimento = dm->MovimentoAberto();
    // The loaded-document table is there only in databases of layouts that load Prumo files.
    const bool temPrumo = temTabela(imp.Conexao(), QStringLiteral("TA02_PARTICIPANTE_PRUMO"));

    QString sql;
    if (!estrangeiros) {
        sql = QStringLiteral("select distinct t110_cod_part, t110_cnpj, t110_cpf, t110_ie, t110_uf from t110_participante "
                             "where t000_movimento = ? and t110_uf <> 'EX'");
        if (temPrumo)
            sql += QStringLiteral(" union select ta02_cod_part, ta02_cnpj, ta02_cpf, ta02_ie, ta02_uf from "
                                  "ta02_participante_prumo where t000_movimento = ? and ta02_uf <> 'EX'");
    } else {
        sql = QStringLiteral("select distinct t110_cod_part, t110_nome, t110_cod_pais, t110_uf from t110_participante "
                             "where t000_movimento = ? and t110_uf = 'EX'");
        if (temPrumo)
            sql += QStringLiteral(" union select ta02_cod_part, ta02_nome, ta02_cod_pais, ta02_uf from "
                                  "ta02_participante_prumo where t000_movimento = ? and ta02_uf = 'EX'");
    }
    std::vector<FbValue> parametros{FbValue(movimento)};
    if (temPrumo)
        parametros.emplace_back(movimento);

    QHash<QString, TGrupo> grupos;
    QStringList ordem;
    consulta(
        imp.Conexao(), sql, parametros,
        [&](const FbResultSet &rs) {
            const QString chave = estrangeiros
                ? TListaValoresParticipante::ChaveEstrangeiro(texto(rs, 1), texto(rs, 2))
                : TListaValoresParticipante::ChaveNacional(texto(rs, 1), texto(rs, 2), texto(rs, 4), texto(rs, 3));
            auto it = grupos.find(chave);
            if (it == grupos.end()) {
                it = grupos.insert(chave, TGrupo());
                ordem.append(chave);
            }
            const QString codigo = texto(rs, 0);
            ++it->total;
            it->codigos.append(codigo);
            if (it->total == 1 || codigo > it->maior)
                it->maior = codigo;
        });

    auto lista = std::make_unique<TListaValoresParticipante>();
    for (const QString &chave : ordem) {
        const TGrupo &g = grupos[chave];
        lista->add(chave, std::make_unique<TValoresParticipante>(g.maior, g.total, g.codigos));
    }
    return lista;
}

} // namespace

std::unique_ptr<TListaValoresParticipante> TImportaBlocoGenerico::CarregaListaParticipante()
{
    return carregaParticipantes(*this, false);
}

std::unique_ptr<TListaValoresParticipante> TImportaBlocoGenerico::CarregaListaParticipanteEx()
{
    return carregaParticipantes(*this, true);
}

std::unique_ptr<TValoresCadastro> TImportaBlocoGenerico::CarregaCadastroListaBinaria(const QString &Nomecds,
                                                                                   const QString &Campos,
                                                                                   const QString &Campochave)
{
    TDM *dm = DataModule();
    TClientDataSet *cds = dm ? dm->FindClientDataSet(Nomecds) : nullptr;
    if (!cds)
        throw EImportacao(QStringLiteral("O conjunto de dados \"%1\" não existe no módulo de dados.").arg(Nomecds));
    // The dataset is read again in the import's transaction, not in one of its own.
    TransacaoDaImportacao(Conexao());
    const QString exibido = Nomecds.mid(3);
    NotificaProgresso(QStringLiteral("Carregando informações de ") + exibido);
    cds->Close();
    cds->Open();
    NotificaProgresso(QStringLiteral("Carregando ") + exibido + QStringLiteral(" 0 de ") + QString::number(cds->RecordCount()));

    // Every name is followed by ";"; a last name without one is not a name.
    QStringList nomes = Campos.split(QLatin1Char(';'));
    nomes.removeLast();
    std::vector<TField *> campos;
    campos.reserve(std::size_t(nomes.size()));
    for (const QString &nome : nomes)
        campos.push_back(&cds->FieldByName(nome));
    TField &valor = cds->FieldByName(Campochave);

    auto lista = std::make_unique<TValoresCadastro>();
    QString chave;
    for (cds->First(); !cds->Eof(); cds->Next()) {
        chave.clear();
        for (std::size_t i = 0; i < campos.size(); ++i) {
            if (i > 0)
                chave += QChar(0x1F);
            chave += campos[i]->AsString();
        }
        lista->add(chave, valor.AsString());
    }
    return lista;
}

} // namespace tavir
