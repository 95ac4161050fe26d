#include "records/base/zet_reg.h"

#include "database/restricoes_periodo.h"
#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/params.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/firebird/fb_error.h"
#include "records/base/campo_classe_zet.h"

#include <QRegularExpression>

#include <array>

namespace tavir {

namespace {

const QString kMovimento = QStringLiteral("T000_MOVIMENTO");
const QString kSequencial = QStringLiteral("T001_SEQUENCIAL");

// A name from the layout that is about to enter the text of a statement.
const QString &nomeSQL(const QString &nome)
{
    if (!nomeSQLValido(nome))
        throw ERegistroMalDefinido(QStringLiteral("Nome inválido para a base de dados: \"%1\".").arg(nome));
    return nome;
}

// The table's own increment column ("T002_1_INCREMENTO" for a table of type 3).
QString colunaIncremento(const TTabela &t)
{
    return QStringLiteral("T002_") + QString::number(t.Tipo - 2) + QStringLiteral("_INCREMENTO");
}

// The key columns a row draws itself; the others of KeyCompletoSl come from the parent.
bool ehChavePropria(const TTabela &t, const QString &coluna)
{
    if (t.Tipo == 1 && (coluna == kSequencial || coluna == kMovimento))
        return true;
    return t.TemIncremento && coluna == colunaIncremento(t);
}

// A period table of one row: its first record occurs once, or the database holds one row of it
// per period (the apuração periods, which the period itself creates).
bool umaLinhaPorPeriodo(const TTabela &t)
{
    if (t.Tipo != 1)
        return false;
    const TRegistroZET *primeiro = t.getRegistro(0);
    return (primeiro && primeiro->Ocorrencia() == QLatin1Char('1')) || tabelasUmaLinhaPorPeriodo().contains(t.NomeCompleto());
}

// The row's drawn keys name the one row the record may have when the record occurs once (per
// period, or per parent row) or the table numbers no rows of its own under the parent. Elsewhere
// they came from a counter and may name a sibling.
bool chavesNomeiamALinha(const TTabela &t)
{
    const TRegistroZET *primeiro = t.getRegistro(0);
    if (primeiro && primeiro->Ocorrencia() == QLatin1Char('1'))
        return true;
    if (umaLinhaPorPeriodo(t))
        return true;
    return t.Tipo != 1 && t.Relacionada() && !t.TemIncremento;
}

// A period, row or increment column (T000_MOVIMENTO, T001_SEQUENCIAL, T002_n_INCREMENTO).
bool ehColunaDeChave(const QString &coluna)
{
    return TTabela::campoEhChaveFisica(coluna.section(QLatin1Char('_'), 1));
}

void criaParametro(TParams &params, QStringList &colunas, const QString &coluna, TFieldType tipo)
{
    params.CreateParam(nomeSQL(coluna), tipo);
    colunas.append(coluna);
}

// The key columns of the INSERT.
void colunasDeChave(const TTabela &t, const TParams *pai, TParams &params, QStringList &colunas)
{
    if (t.Tipo == 1) {
        criaParametro(params, colunas, kSequencial, TFieldType::ftInteger);
        criaParametro(params, colunas, kMovimento, TFieldType::ftInteger);
    }
    if (t.TemIncremento)
        criaParametro(params, colunas, colunaIncremento(t), TFieldType::ftInteger);
    if (t.Relacionada() && pai) {
        for (const QString &nome : t.KeyCompletoSl()) {
            const TParam *p = pai->FindParam(nome);
            if (p && !params.FindParam(nome))
                criaParametro(params, colunas, nome, p->DataType());
        }
    }
}

void colunasDoMapa(const TTabela &t, const TColecaoCampos &mapa, TParams &params, QStringList &colunas)
{
    for (int i = 0; i < mapa.Count(); ++i) {
        const QString &coluna = mapa.getCampo(i)->NomeCampoDS();
        if (params.FindParam(coluna))
            continue;
        const TCampoZET *campo = t.getCampoByName(coluna);
        if (!campo)
            throw ERegistroMalDefinido(
                QStringLiteral("A tabela %1 não tem a coluna %2.").arg(t.NomeCompleto(), coluna));
        criaParametro(params, colunas, coluna, TZetReg::tipoParametro(*campo));
    }
}

std::unique_ptr<TParams> montaInsert(const TTabela &t, const std::vector<const TColecaoCampos *> &mapas,
                                     TSQLDataSet &work, const TParams *pai)
{
    auto params = std::make_unique<TParams>();
    QStringList colunas;
    colunasDeChave(t, pai, *params, colunas);
    for (const TColecaoCampos *m : mapas)
        colunasDoMapa(t, *m, *params, colunas);
    const QString sql = QStringLiteral("INSERT INTO ") + nomeSQL(t.NomeCompleto()) + QLatin1Char('(')
                        + colunas.join(QLatin1Char(',')) + QStringLiteral(") values(:")
                        + colunas.join(QStringLiteral(",:")) + QStringLiteral(" )");
    work.Close();
    work.setCommandText(sql);
    return params;
}

// True when the two lists still are as they were when an entry was resolved for them.
struct TMarcaListas
{
    quint64 estrutura = 0;
    int qtd = -1;
    static TMarcaListas de(const TParams *p) { return p ? TMarcaListas{p->Estrutura(), p->Count()} : TMarcaListas{0, -2}; }
    bool operator==(const TMarcaListas &) const = default;
};

// For each parameter of de, the position of the one of the same name in para (-1: none),
// resolved by name once for the two lists as they stand (a few pairs are kept per thread:
// the rows of a batch copy between the same lists).
const std::vector<int> &posicoesEm(const TParams &de, const TParams &para)
{
    struct Entrada
    {
        TMarcaListas de;
        TMarcaListas para;
        std::vector<int> posicoes;
    };
    thread_local std::array<Entrada, 8> entradas;
    thread_local std::size_t proxima = 0;
    const TMarcaListas marcaDe = TMarcaListas::de(&de);
    const TMarcaListas marcaPara = TMarcaListas::de(&para);
    for (Entrada &e : entradas)
        if (e.de == marcaDe && e.para == marcaPara)
            return e.posicoes;
    Entrada &e = entradas[proxima++ % entradas.size()];
    e.de = marcaDe;
    e.para = marcaPara;
    e.posicoes.assign(std::size_t(de.Count()), -1);
    for (int i = 0; i < de.Count(); ++i)
        for (int k = 0; k < para.Count(); ++k)
            if (para.Items(k).Name().compare(de.Items(i).Name(), Qt::CaseInsensitive) == 0) {
                e.posicoes[std::size_t(i)] = k;
                break;
            }
    return e.posicoes;
}

void copiaParametros(const TParams &de, TParams &para)
{
    const std::vector<int> &posicoes = posicoesEm(de, para);
    for (int i = 0; i < de.Count(); ++i) {
        const int k = posicoes[std::size_t(i)];
        if (k < 0)
            continue;
        const TParam &p = de.Items(i);
        TParam &alvo = para.Items(k);
        alvo.setDataType(p.DataType());
        alvo.setValue(p.Value());
    }
}

// What the fill of a table's row needs from the names of its statement, resolved once per
// table and lists: the positions of the key columns in the row's parameters and in the
// parent's, the key condition of the update, and the update's text for an insert's text.
struct TPlanoChaves
{
    const TTabela *tabela = nullptr;
    TMarcaListas copia;
    TMarcaListas pai;
    bool umaLinha = false;
    int posSequencial = -1;
    int posMovimento = -1;
    //! The own increment and the parent's keys: position in the row's parameters and, for a
    //! parent's key, in the parent's (-1 for the increment).
    struct TChave
    {
        QString coluna;
        int posicao = -1;
        int posicaoPai = -1;
    };
    std::vector<TChave> chaves;
    //! Every key column, in order (the period's and the row's first).
    QStringList nomesChaves;
    //! "A = :A AND B = :B AND " over them.
    QString condicao;
    //! For each parameter of the row, whether it is a period, row or increment column.
    std::vector<char> ehChave;
    // The update's text as last built, for the insert and the extra condition it was built for.
    QString insertDoUpdate;
    QString condicaoDoUpdate;
    QString sqlUpdate;
};

TPlanoChaves montaPlano(TTabela &Tabela, const TParams &CopiaParam, const TParams *ParamPai);

TPlanoChaves &planoDe(TTabela &Tabela, const TParams &CopiaParam, const TParams *ParamPai)
{
    thread_local std::array<TPlanoChaves, 8> planos;
    thread_local std::size_t proximo = 0;
    // A list never given parameters names nothing of its own table: its plan is not kept.
    if (CopiaParam.Estrutura() == 0) {
        thread_local TPlanoChaves avulso;
        avulso = montaPlano(Tabela, CopiaParam, ParamPai);
        return avulso;
    }
    const TMarcaListas copia = TMarcaListas::de(&CopiaParam);
    const TMarcaListas pai = TMarcaListas::de(ParamPai);
    for (TPlanoChaves &p : planos)
        if (p.tabela == &Tabela && p.copia == copia && p.pai == pai)
            return p;
    TPlanoChaves &p = planos[proximo++ % planos.size()];
    p = montaPlano(Tabela, CopiaParam, ParamPai);
    return p;
}

// The position of a parameter by name, or -1.
int posicaoDe(const TParams &params, const QString &nome)
{
    for (int i = 0; i < params.Count(); ++i)
        if (params.Items(i).Name().compare(nome, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TPlanoChaves montaPlano(TTabela &Tabela, const TParams &CopiaParam, const TParams *ParamPai)
{
    TPlanoChaves p;
    p.tabela = &Tabela;
    p.copia = TMarcaListas::de(&CopiaParam);
    p.pai = TMarcaListas::de(ParamPai);
    p.ehChave.resize(std::size_t(CopiaParam.Count()));
    for (int i = 0; i < CopiaParam.Count(); ++i)
        p.ehChave[std::size_t(i)] = ehColunaDeChave(CopiaParam.Items(i).Name());
    auto chave = [&](const QString &coluna, int posicaoPai) {
        p.chaves.push_back({nomeSQL(coluna), posicaoDe(CopiaParam, coluna), posicaoPai});
        p.condicao += coluna + QStringLiteral(" = :") + coluna + QStringLiteral(" AND ");
        p.nomesChaves.append(coluna);
    };
    if (Tabela.Tipo == 1) {
        p.umaLinha = umaLinhaPorPeriodo(Tabela);
        p.posSequencial = posicaoDe(CopiaParam, kSequencial);
        p.posMovimento = posicaoDe(CopiaParam, kMovimento);
        p.condicao = QStringLiteral("T000_MOVIMENTO = :T000_MOVIMENTO AND T001_SEQUENCIAL = :T001_SEQUENCIAL AND ");
        p.nomesChaves << kMovimento << kSequencial;
    }
    if (Tabela.TemIncremento)
        chave(colunaIncremento(Tabela), -1);
    if (Tabela.Relacionada() && ParamPai) {
        for (const QString &nome : Tabela.KeyCompletoSl()) {
            const int pai = posicaoDe(*ParamPai, nome);
            if (pai >= 0 && !p.nomesChaves.contains(nome))
                chave(nome, pai);
        }
    }
    return p;
}

// The update's extra condition follows the key condition after " and " (the key pairs are
// joined by " AND ").
bool temCondicaoExtra(const QString &update)
{
    const qsizetype onde = update.indexOf(QLatin1String(" where "));
    return onde >= 0 && update.indexOf(QLatin1String(" and "), onde, Qt::CaseSensitive) >= 0;
}

QString descreveChave(const TSQLDataSet &update, const QStringList &colunas)
{
    QStringList partes;
    for (const QString &c : colunas) {
        const TParam *p = update.Params().FindParam(c);
        partes.append(c + QLatin1Char('=') + (p && !p->IsNull() ? p->AsString() : QStringLiteral("nulo")));
    }
    return partes.join(QStringLiteral(", "));
}

// The keys of the lookup's first row, into the update and into the parameters the children take.
void levaChavesDaLinha(TSQLDataSet &consulta, const QStringList &chaves, TParams &update, TParams &filhos)
{
    consulta.First();
    for (const QString &c : chaves) {
        const FbValue v = consulta.FieldByName(c).Value();
        if (TParam *p = update.FindParam(c))
            p->setValue(v);
        if (TParam *p = filhos.FindParam(c))
            p->setValue(v);
    }
}

// Closes the lookup however the recovery ends.
struct FechaAoSair
{
    TSQLDataSet &ds;
    ~FechaAoSair() { ds.Close(); }
};

} // namespace

std::unique_ptr<TParams> TZetReg::PreencheSql(const TTabela &Tabela, const TColecaoCampos &colecCampos,
                                              TSQLDataSet &sqldsWork, const TParams *ParamPai)
{
    return montaInsert(Tabela, {&colecCampos}, sqldsWork, ParamPai);
}

std::unique_ptr<TParams> TZetReg::PreencheSqls(const TTabela &Tabela,
                                               const std::vector<const TColecaoCampos *> &ListcolecaoCampos,
                                               TSQLDataSet &sqldsWork, const TParams *ParamPai)
{
    return montaInsert(Tabela, ListcolecaoCampos, sqldsWork, ParamPai);
}

TParams &TZetReg::PreencheParametroSql(TTabela &Tabela, const TColecaoCampos &colecCampos, TSQLDataSet &sqldsWork,
                                       int Movimento, TParams &CopiaParam, const TParams *ParamPai,
                                       TSQLDataSet *sqldsUpdate, const QString &condicaoUpdate, bool InicioObjeto)
{
    TPlanoChaves &plano = planoDe(Tabela, CopiaParam, ParamPai);
    // A value of the previous object never stays behind in this one's row.
    if (InicioObjeto) {
        for (int i = 0; i < CopiaParam.Count(); ++i) {
            if (!plano.ehChave[std::size_t(i)])
                CopiaParam.Items(i).Clear();
        }
    }
    // A key column the row's parameters lack fails as a lookup by its name does.
    const auto parametro = [&](int pPosicao, const QString &pNome) -> TParam & {
        return pPosicao >= 0 ? CopiaParam.Items(pPosicao) : CopiaParam.ParamByName(pNome);
    };
    if (Tabela.Tipo == 1) {
        int sequencial = 0;
        if (plano.umaLinha) {
            sequencial = 1;
            Tabela.IdSeq = 1;
        } else {
            sequencial = Tabela.getNextIdSeq();
        }
        parametro(plano.posSequencial, kSequencial).setAsInteger(sequencial);
        parametro(plano.posMovimento, kMovimento).setAsInteger(Movimento);
    }
    for (const TPlanoChaves::TChave &c : plano.chaves) {
        const FbValue valor = c.posicaoPai < 0 ? FbValue(Tabela.getNextIdSeq()) : ParamPai->Items(c.posicaoPai).Value();
        parametro(c.posicao, c.coluna).setValue(valor);
    }
    preencheValores(CopiaParam, colecCampos, Tabela, false);
    copiaParametros(CopiaParam, sqldsWork.Params());

    if (sqldsUpdate) {
        const QString &insert = sqldsWork.CommandText();
        if (plano.sqlUpdate.isEmpty() || plano.insertDoUpdate != insert || plano.condicaoDoUpdate != condicaoUpdate) {
            const qsizetype abre = insert.indexOf(QLatin1Char('('));
            const qsizetype fecha = insert.indexOf(QLatin1Char(')'));
            const QStringList colunas =
                insert.mid(abre + 1, fecha - abre - 1).split(QRegularExpression(QStringLiteral("[, ]")), Qt::SkipEmptyParts);
            QString sql = QStringLiteral("UPDATE ") + nomeSQL(Tabela.NomeCompleto()) + QStringLiteral(" SET ");
            for (const QString &c : colunas) {
                if (!plano.nomesChaves.contains(c))
                    sql += nomeSQL(c) + QStringLiteral("= :") + c + QLatin1Char(',');
            }
            sql.chop(1);
            if (plano.condicao.isEmpty())
                throw ERegistroMalDefinido(
                    QStringLiteral("A tabela %1 não tem coluna de chave para a atualização.").arg(Tabela.NomeCompleto()));
            sql += QStringLiteral(" where ") + plano.condicao.chopped(4);
            if (!condicaoUpdate.isEmpty())
                sql += QStringLiteral(" and ") + condicaoUpdate;
            plano.sqlUpdate = sql;
            plano.insertDoUpdate = insert;
            plano.condicaoDoUpdate = condicaoUpdate;
        }
        sqldsUpdate->Close();
        sqldsUpdate->setCommandText(plano.sqlUpdate);
        copiaParametros(sqldsWork.Params(), sqldsUpdate->Params());
    }
    return CopiaParam;
}

void TZetReg::TratamentoRegDuplicado(const TTabela &Tabela, const std::exception &ObjExcecao, const QString &MsgExcecao,
                                     TSQLDataSet &sqldsUpdate, TSQLDataSet &SqlConsulta, TParams &ParamsSql)
{
    FechaAoSair fecha{SqlConsulta};
    const auto *erroBanco = dynamic_cast<const EDatabaseError *>(&ObjExcecao);
    const bool duplicado = erroBanco && !erroBanco->gdsCodes().empty()
                               ? erroBanco->isUniqueViolation()
                               : MsgExcecao.contains(QLatin1String("violation of PRIMARY"))
                                     || MsgExcecao.contains(QLatin1String("unique index"));
    if (!duplicado)
        throw EDatabaseError(MsgExcecao, {}, erroBanco ? erroBanco->gdsCodes() : std::vector<long>{});

    const QStringList chaves = Tabela.KeyCompletoSl();
    const QString alternativa = Tabela.AlternateKeyCompleto().trimmed();
    if (!alternativa.isEmpty()) {
        const QStringList colunasAlternativas =
            alternativa.split(QRegularExpression(QStringLiteral("[, ]")), Qt::SkipEmptyParts);
        // The existing row is sought within the period and the parent's row, never in another's.
        QStringList colunas = colunasAlternativas;
        for (const QString &c : chaves) {
            if (!ehChavePropria(Tabela, c) || c == kMovimento) {
                if (!colunas.contains(c))
                    colunas.append(c);
            }
        }
        QStringList partes;
        std::vector<std::pair<QString, TParam>> valores;
        for (const QString &c : colunas) {
            const TParam *p = sqldsUpdate.Params().FindParam(c);
            if (!p || p->IsNull()) {
                partes.append(nomeSQL(c) + QStringLiteral(" is null "));
            } else {
                partes.append(nomeSQL(c) + QStringLiteral(" = :") + c);
                valores.emplace_back(c, *p);
            }
        }
        QStringList chavesSql;
        for (const QString &c : chaves)
            chavesSql.append(nomeSQL(c));
        QString sql = QStringLiteral("SELECT ") + chavesSql.join(QStringLiteral(", ")) + QStringLiteral("  FROM ")
                      + nomeSQL(Tabela.NomeCompleto());
        if (!partes.isEmpty())
            sql += QStringLiteral(" WHERE ") + partes.join(QStringLiteral(" AND "));
        SqlConsulta.Close();
        SqlConsulta.setCommandText(sql);
        for (const auto &[c, p] : valores) {
            TParam &alvo = SqlConsulta.ParamByName(c);
            alvo.setDataType(p.DataType());
            alvo.setValue(p.Value());
        }
        SqlConsulta.Open();
        if (SqlConsulta.RecordCount() == 0)
            throw EDatabaseError(QStringLiteral("O registro repetido da tabela %1 não foi encontrado pela chave %2.")
                                     .arg(Tabela.NomeCompleto(), descreveChave(sqldsUpdate, colunasAlternativas)));
        levaChavesDaLinha(SqlConsulta, chaves, sqldsUpdate.Params(), ParamsSql);
    } else if (!chavesNomeiamALinha(Tabela)) {
        const auto recusa = [&] {
            throw EDatabaseError(QStringLiteral("A tabela %1 já tem uma linha com a chave %2 e não tem chave alternativa "
                                                "que diga se é o mesmo registro; o registro não foi gravado.")
                                     .arg(Tabela.NomeCompleto(), descreveChave(sqldsUpdate, chaves)),
                                 {}, erroBanco ? erroBanco->gdsCodes() : std::vector<long>{});
        };
        // Only a class whose update carries a condition of its own rewrites a stored row (a
        // recomputation), and only the row that is this record's: among the parent row's rows of the
        // table, the one with this record's key, or the only one when the record has no key. The
        // position a counter drew says nothing when the parent holds several.
        if (!temCondicaoExtra(sqldsUpdate.CommandText()))
            recusa();
        QStringList proprias;
        if (const TRegistroZET *r = Tabela.getRegistro(0))
            for (const QString &campo : r->CamposChave.split(QRegularExpression(QStringLiteral("[|;, ]")), Qt::SkipEmptyParts))
                if (Tabela.getCampoByName(Tabela.Apelido + QLatin1Char('_') + campo))
                    proprias << Tabela.Apelido + QLatin1Char('_') + campo;
        const auto liga = [&](const QString &c) {
            const TParam *p = sqldsUpdate.Params().FindParam(c);
            TParam &alvo = SqlConsulta.ParamByName(c);
            if (p) {
                alvo.setDataType(p->DataType());
                alvo.setValue(p->Value());
            }
        };
        // The duplicate names a row at the drawn keys; none there is a failure of the insert, not a
        // row to rewrite.
        {
            QStringList onde;
            for (const QString &c : chaves)
                onde << nomeSQL(c) + QStringLiteral(" = :") + c;
            SqlConsulta.Close();
            SqlConsulta.setCommandText(QStringLiteral("SELECT 1 FROM ") + nomeSQL(Tabela.NomeCompleto()) + QStringLiteral(" WHERE ") +
                                       onde.join(QStringLiteral(" AND ")));
            for (const QString &c : chaves)
                liga(c);
            SqlConsulta.Open();
            if (SqlConsulta.RecordCount() == 0)
                recusa();
            SqlConsulta.Close();
        }
        QStringList onde, paiDescrito;
        for (const QString &c : chaves) {
            if (ehChavePropria(Tabela, c))
                continue;
            onde << nomeSQL(c) + QStringLiteral(" = :") + c;
            paiDescrito << c;
        }
        for (const QString &c : proprias) {
            const TParam *p = sqldsUpdate.Params().FindParam(c);
            onde << (p && !p->IsNull() ? nomeSQL(c) + QStringLiteral(" = :") + c : nomeSQL(c) + QStringLiteral(" is null"));
        }
        QStringList chavesSql;
        for (const QString &c : chaves)
            chavesSql.append(nomeSQL(c));
        SqlConsulta.Close();
        SqlConsulta.setCommandText(QStringLiteral("SELECT ") + chavesSql.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                                   nomeSQL(Tabela.NomeCompleto()) +
                                   (onde.isEmpty() ? QString() : QStringLiteral(" WHERE ") + onde.join(QStringLiteral(" AND "))));
        for (const QString &c : paiDescrito)
            liga(c);
        for (const QString &c : proprias)
            if (const TParam *p = sqldsUpdate.Params().FindParam(c); p && !p->IsNull())
                liga(c);
        SqlConsulta.Open();
        const int deste = SqlConsulta.RecordCount();
        if (deste == 0)
            recusa();
        if (deste > 1)
            throw EDatabaseError(QStringLiteral("A tabela %1 tem %2 linhas do mesmo registro pai (chave %3) e nada diz qual "
                                                "delas é a deste registro; o registro não foi gravado.")
                                     .arg(Tabela.NomeCompleto())
                                     .arg(deste)
                                     .arg(descreveChave(sqldsUpdate, paiDescrito)),
                                 {}, erroBanco ? erroBanco->gdsCodes() : std::vector<long>{});
        // The record's own row, wherever the counter pointed: its keys go to the update and to the
        // children.
        levaChavesDaLinha(SqlConsulta, chaves, sqldsUpdate.Params(), ParamsSql);
        SqlConsulta.Close();
    }
    const qint64 linhas = sqldsUpdate.ExecSQL();
    if (linhas != 1 && !(linhas == 0 && temCondicaoExtra(sqldsUpdate.CommandText())))
        throw EDatabaseError(QStringLiteral("A atualização do registro repetido da tabela %1 alterou %2 linhas em vez "
                                            "de uma (chave %3).")
                                 .arg(Tabela.NomeCompleto())
                                 .arg(linhas)
                                 .arg(descreveChave(sqldsUpdate, chaves)));
}

} // namespace tavir
