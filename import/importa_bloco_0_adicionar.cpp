// Block 0 of documents added to a period that already holds data: incoming participants matched
// with the period's, observations renumbered away from the period's codes, and the translations
// of the incoming codes recorded for the document blocks. A Prumo media file sends new
// participants, and natures whose code the period has, to the loaded-document tables.

#include "import/importa_bloco_0.h"

#include "database/datamodules/dm.h"
#include "database/tabela_auto_incremento.h"
#include "import/apoio_importacao.h"
#include "layout/tabela.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "rules/interface_registro.h"

namespace tavir {

namespace {

// Counts null, empty and whitespace-only text alike. The lookups below are tested this way: a
// blank result from getValor is taken as "not recorded".
bool branco(const QString &t) { return t.trimmed().isEmpty(); }

// A column the statement lacks and a column holding SQL null both come back as an empty string, so
// callers cannot tell the two apart.
QString textoDe(const TExtTabelaImp &e, const char *nome)
{
    const int i = e.IndiceParametro(QLatin1String(nome));
    if (i < 0)
        return QString();
    const FbValue &v = e.Valor(i);
    return v.isNull() ? QString() : v.toText();
}

// Unlike textoDe, a missing column raises an error here: a replaced code silently lost would leave
// the row under the incoming code while the translations point to the new one.
void defineTexto(TExtTabelaImp &e, const char *nome, const QString &valor)
{
    const int i = e.IndiceParametro(QLatin1String(nome));
    if (i < 0)
        throw EImportacao(QStringLiteral("A tabela %1 não tem no comando a coluna %2.")
                              .arg(e.Tabela().NomeCompleto(), QLatin1String(nome)));
    e.setValor(i, FbValue(valor));
}

// The text of a loaded-document statement: the source's columns under the table's own prefix
// (the period and row numbers keep their names), matched by the given columns.
TImportaBloco0::TComandoPrumo montaPrumo(const TExtTabelaImp &pSqlds, const QString &pTabela, const QString &pPrefixo,
                                         const QString &pMatching)
{
    TImportaBloco0::TComandoPrumo c;
    QStringList marcadores;
    // Columns, markers and values all follow the order of the source's parameters. CopiaParametros
    // and executaPrumo work by position alone, so nothing may be skipped or reordered here.
    for (const TParametroImportacao &p : pSqlds.Parametros()) {
        QString coluna = p.Nome.toUpper();
        // mid(4) drops a four-character prefix: with TA02, T110_CNPJ becomes _CNPJ and then
        // TA02_CNPJ. T000_MOVIMENTO must escape this, since the MATCHING lists name it unchanged.
        if (coluna != QLatin1String("T000_MOVIMENTO") && coluna != QLatin1String("T001_SEQUENCIAL"))
            coluna = pPrefixo + coluna.mid(4);
        c.Colunas.append(coluna);
        marcadores.append(QLatin1Char(':') + coluna);
    }
    // Firebird updates the row whose MATCHING columns agree and inserts one otherwise. It compares
    // nulls as equal there, so a participant with a CPF and a null CNPJ still finds its earlier
    // row.
    c.Sql = QStringLiteral("UPDATE OR INSERT INTO ") + pTabela + QStringLiteral(" ( ") + c.Colunas.join(QLatin1Char(','))
            + QStringLiteral(")    VALUES    ( ") + marcadores.join(QLatin1Char(',')) + QStringLiteral(")    MATCHING ")
            + pMatching;
    c.Valores.assign(std::size_t(c.Colunas.size()), FbValue());
    return c;
}

} // namespace

// --- Lookups --------------------------------------------------------------------------------------

TValoresCadastro &TImportaBloco0::codParticipantes()
{
    // Created on first use, so a lookup already installed through its setter is kept and extended.
    // Until then the public getter may return null.
    if (!m_codParticipantes)
        m_codParticipantes = std::make_unique<TValoresCadastro>();
    return *m_codParticipantes;
}

TValoresCadastro &TImportaBloco0::participantesCNPJ()
{
    if (!m_participantesCNPJ)
        m_participantesCNPJ = std::make_unique<TValoresCadastro>();
    return *m_participantesCNPJ;
}

TValoresCadastro &TImportaBloco0::observacoes()
{
    if (!m_observacoes)
        m_observacoes = std::make_unique<TValoresCadastro>();
    return *m_observacoes;
}

TValoresCadastro &TImportaBloco0::codPart()
{
    if (!m_codPart)
        m_codPart = std::make_unique<TValoresCadastro>();
    return *m_codPart;
}

// --- Participants ---------------------------------------------------------------------------------

const TValoresParticipante *TImportaBloco0::entradaParticipante(const TExtTabelaImp &e) const
{
    // The UF picks the list and the key: EX, in any letter case, is looked up by name and country
    // code; everything else, a blank UF included, by CNPJ, CPF, UF and IE. A list that was not
    // loaded gives null, which callers treat as an unknown participant.
    const QString uf = textoDe(e, "T110_UF");
    if (uf.toUpper() != QLatin1String("EX")) {
        return m_participantes ? m_participantes->getValor(TListaValoresParticipante::ChaveNacional(
                                     textoDe(e, "T110_CNPJ"), textoDe(e, "T110_CPF"), uf, textoDe(e, "T110_IE")))
                               : nullptr;
    }
    return m_participantesEx ? m_participantesEx->getValor(
                                   TListaValoresParticipante::ChaveEstrangeiro(textoDe(e, "T110_NOME"), textoDe(e, "T110_COD_PAIS")))
                             : nullptr;
}

QString TImportaBloco0::novoCodigoParticipante()
{
    TTabelaAutoIncremento *gerador = GeradorChaves();
    if (!gerador)
        throw EImportacao(QStringLiteral("Gerador de chaves não definido para a importação."));
    // The period number is padded to seven digits, so period 123 draws from
    // 0000123_T110_PARTICIPANTE and each period has its own sequence name.
    const QString tabela = QStringLiteral("%1_T110_PARTICIPANTE").arg(Movimento(), 7, 10, QLatin1Char('0'));
    // A code the period or this import uses already is passed over, so no participant is
    // written over another.
    QString codigo;
    // If the generator yields 1, 2 and 3 while 1 and 2 are in codPart, 3 is returned. Incoming
    // codes already given a translation are passed over too.
    do {
        codigo = QString::number(gerador->NextID(tabela, QStringLiteral("T110_COD_PART")));
    } while (!branco(codPart().getValor(codigo)) || codParticipantes().contem(codigo));
    // Stored as its own value because the usage test looks for a non-blank value; this makes the
    // code count as taken at once.
    codPart().add(codigo, codigo);
    return codigo;
}

void TImportaBloco0::traduzParticipanteConhecido(TExtTabelaImp &e, const QString &pIncoming, const QString &pCodigo)
{
    // Equal codes get no translation entry. With incoming A1 and stored code 77, A1 is translated
    // to 77 and the statement's code becomes 77.
    if (pCodigo != pIncoming) {
        codParticipantes().add(pIncoming, pCodigo);
        defineTexto(e, "T110_COD_PART", pCodigo);
    }
    // Must follow the replacement above: the code is read back from the statement, so the CNPJ is
    // paired with the stored code and not the incoming one.
    participantesCNPJ().add(textoDe(e, "T110_COD_PART"), textoDe(e, "T110_CNPJ"));
}

// Identity is tried before code: a participant found by its identity takes the stored code even if
// the file uses another. This only fills the statement; the held participant is written by
// GravaParticipantePendente.
void TImportaBloco0::ProcessaParticipanteAdicionar(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    TExtTabelaImp &e = Entrada(pTabela);
    if (pInterfaceRegistro.IdRegistro() != QLatin1String("0150")) {
        PreencheValoresTabela(pInterfaceRegistro, e);
        return;
    }
    PreencheParametros(pTabela, pInterfaceRegistro);
    // Read before any replacement, since the documents refer to the participant by this code and
    // the translation needs it as its key.
    const QString incoming = textoDe(e, "T110_COD_PART");
    const TValoresParticipante *entrada = entradaParticipante(e);
    const QString codigo = entrada ? entrada->Cod_Part() : QString();
    if (!branco(codigo)) {
        traduzParticipanteConhecido(e, incoming, codigo);
        return;
    }
    if (!branco(codPart().getValor(incoming))) {
        // The period uses the code for someone else.
        const QString novo = novoCodigoParticipante();
        // If the period uses 10 for someone else and 58 is drawn, the row is stored as 58 and the
        // documents' 10 is translated to 58.
        defineTexto(e, "T110_COD_PART", novo);
        codParticipantes().add(incoming, novo);
    } else {
        // Kept: later participants of the file, and drawn codes, must not take it.
        codPart().add(incoming, incoming);
    }
}

// Appends one block, closed by "--", and does not throw, so the blocks of several participants
// gather in ErrosInconsistencia.
void TImportaBloco0::relataParticipanteRepetido(const TExtTabelaImp &e, const TValoresParticipante &pEntrada)
{
    const auto ou = [](const QString &rotulo, const QString &valor) {
        return rotulo + (valor.isEmpty() ? QStringLiteral("Não cadastrado") : valor);
    };
    const QString uf = textoDe(e, "T110_UF");
    QStringList &r = ErrosInconsistencia;
    r << QStringLiteral("Inconsistência na adição da cápsula Prumo.")
      << QStringLiteral("Motivo: Existem multiplos participantes com mesma identificação na escrita para relacionar aos "
                        "documentos desta cápsula , descrito abaixo.")
      << QString() << QStringLiteral("Código Participante Documento: ") + textoDe(e, "T110_COD_PART")
      << ou(QStringLiteral("NOME: "), textoDe(e, "T110_NOME"));
    // A CPF, when present, is reported in place of both CNPJ and state registration.
    if (uf != QLatin1String("EX")) {
        const QString cpf = textoDe(e, "T110_CPF");
        if (!cpf.isEmpty())
            r << QStringLiteral("CPF: ") + cpf;
        else
            r << ou(QStringLiteral("CNPJ: "), textoDe(e, "T110_CNPJ")) << ou(QStringLiteral("Inscrição Estadual: "), textoDe(e, "T110_IE"));
    } else {
        r << ou(QStringLiteral("Código do País: "), textoDe(e, "T110_COD_PAIS"));
    }
    r << ou(QStringLiteral("UF: "), uf) << QString() << QString()
      << QStringLiteral("Este participante possui múltiplos correspondentes nos seguintes códigos:") << QString();
    // The codes are sorted as text, so 10 comes before 9.
    QStringList codigos = pEntrada.LstCod_Part_Repeticoes().getValores().keys();
    codigos.sort();
    r << codigos.join(QStringLiteral(", ")) << QString() << QStringLiteral("--");
}

// Differs from ProcessaParticipanteAdicionar in two ways: an identity held by several codes is
// accepted only if the incoming code is one of them, and a new participant draws a code even when
// its own is free.
void TImportaBloco0::ProcessaParticipantePrumo(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    TExtTabelaImp &e = Entrada(pTabela);
    if (pInterfaceRegistro.IdRegistro() != QLatin1String("0150")) {
        PreencheValoresTabela(pInterfaceRegistro, e);
        return;
    }
    PreencheParametros(pTabela, pInterfaceRegistro);
    const QString incoming = textoDe(e, "T110_COD_PART");
    const TValoresParticipante *entrada = entradaParticipante(e);
    QString codigo;
    if (entrada && entrada->Total_Repeticoes() < 2) {
        codigo = entrada->Cod_Part();
    } else if (entrada) {
        // With stored codes 5 and 9, an incoming 9 is kept, while an incoming 7 cannot be assigned
        // to either and is reported. Returning here records no translation.
        if (!entrada->LstCod_Part_Repeticoes().contem(incoming)) {
            relataParticipanteRepetido(e, *entrada);
            ExibeErrosParticipante = true;
            return;
        }
        codigo = incoming;
    }
    if (!branco(codigo)) {
        traduzParticipanteConhecido(e, incoming, codigo);
        // Set on both the known and the new path, as the member otherwise keeps the previous
        // participant's answer.
        fExisteNaBase0150 = true;
        return;
    }
    const QString novo = novoCodigoParticipante();
    defineTexto(e, "T110_COD_PART", novo);
    codParticipantes().add(incoming, novo);
    fExisteNaBase0150 = false;
}

// --- Loaded-document statements -----------------------------------------------------------------

void TImportaBloco0::MontaSqlParticipantePrumo(const TExtTabelaImp &pSqlds)
{
    // Matches on period and identity, not on the code, so a participant met again updates its row.
    // Assigning the whole command also discards the statement prepared for the former text.
    f0150ExistenteNaBase = montaPrumo(pSqlds, QStringLiteral("TA02_PARTICIPANTE_PRUMO"), QStringLiteral("TA02"),
                                      QStringLiteral("(T000_MOVIMENTO,TA02_CNPJ,TA02_CPF,TA02_UF,TA02_IE)"));
}

void TImportaBloco0::MontaSqlNaturezaOperacaoPrumo(const TExtTabelaImp &pSqlds)
{
    f0400ExistenteNaBase = montaPrumo(pSqlds, QStringLiteral("TA03_NATUREZAOPERACAO_PRUMO"), QStringLiteral("TA03"),
                                      QStringLiteral("(T000_MOVIMENTO, TA03_COD_NAT)"));
}

void TImportaBloco0::CopiaParametros(const TExtTabelaImp &pOrigem, TComandoPrumo &pDestino)
{
    // The shorter length bounds the copy; a command not yet built has no values and receives
    // nothing.
    const std::size_t n = std::min(pOrigem.Parametros().size(), pDestino.Valores.size());
    for (std::size_t i = 0; i < n; ++i)
        pDestino.Valores[i] = pOrigem.Valor(int(i));
}

void TImportaBloco0::executaPrumo(TComandoPrumo &c)
{
    TSQLConnection *conexao = Conexao();
    if (!conexao)
        throw EImportacao(QStringLiteral("Conexão com a base de dados não definida para a importação."));
    FbTransaction &tr = TransacaoDaImportacao(conexao);
    // The prepared statement is reused from row to row and rebuilt only when the connection's
    // attachment has changed.
    if (!c.Stmt || !c.Stmt->belongsTo(conexao->attachment()))
        c.Stmt = std::make_unique<FbStatement>(tr, c.Sql);
    // Every parameter is set on each run, nulls included, so no value of the previous row carries
    // over.
    for (std::size_t i = 0; i < c.Valores.size(); ++i)
        c.Stmt->setParameter(int(i), c.Valores[i]);
    c.Stmt->execute(tr);
}

void TImportaBloco0::ProcessaNaturezaOperacaoPrumo(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    TExtTabelaImp &e = Entrada(pTabela);
    PreencheParametros(pTabela, pInterfaceRegistro);
    const QString codigo = textoDe(e, "T115_COD_NAT");
    // The code is never renumbered here; it only selects the table. Without a loaded list of
    // natures, the row goes to the natures table.
    if (m_naturezas && !branco(m_naturezas->getValor(codigo))) {
        CopiaParametros(e, f0400ExistenteNaBase);
        executaPrumo(f0400ExistenteNaBase);
    } else {
        ExecutaTabela(pTabela);
    }
}

// --- Observations ---------------------------------------------------------------------------------

QString TImportaBloco0::ProximoCodigoObservacao()
{
    // The CASE keeps non-numeric codes away from the cast, which would fail on them. Codes 3, 12
    // and A7 give 13; a period without observations gives a null maximum and so 1. Using the
    // import's own transaction lets the query see rows it has not committed yet.
    FbTransaction &tr = TransacaoDaImportacao(Conexao());
    FbStatement stmt(tr, QStringLiteral("SELECT MAX(SO_NUMERO) AS Ultimo FROM (  SELECT  CASE    WHEN TRIM(t116_cod_inf_obs) "
                                        "SIMILAR TO '\\-?[0-9]+' ESCAPE '\\' THEN  CAST(t116_cod_inf_obs AS BIGINT)  ELSE  0     "
                                        "END   AS SO_NUMERO  FROM  T116_OBSERVACAO  WHERE T000_MOVIMENTO = ?)"));
    stmt.setParameter(0, FbValue(Movimento()));
    FbResultSet rs = stmt.openCursor(tr);
    qint64 ultimo = 0;
    if (rs.next() && !rs.isNull(0))
        ultimo = rs.asInt64(0);
    rs.close();
    return QString::number(ultimo + 1);
}

void TImportaBloco0::ProcessaObservacaoAdicionar(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    TExtTabelaImp &e = Entrada(pTabela);
    PreencheParametros(pTabela, pInterfaceRegistro);
    const QString codigo = textoDe(e, "T116_COD_INF_OBS");
    // The list catches codes drawn during this import. If the period has 1 to 5, an incoming 2 is
    // stored as 6; a later incoming 6 is then found in the list and becomes 7. This relies on each
    // row being executed before the next record draws its code.
    if (!branco(observacoes().getValor(codigo)) || ListaCodInfObs.contains(codigo)) {
        const QString novo = ProximoCodigoObservacao();
        observacoes().add(codigo, novo);
        defineTexto(e, "T116_COD_INF_OBS", novo);
        ListaCodInfObs.append(novo);
    } else {
        // A code new to the period stays: the documents' references to it translate to itself,
        // and a later observation of the file with the same code is renumbered.
        observacoes().add(codigo, codigo);
    }
    // The key the row is stored under goes where the observation's children read it.
    ExecutaTabela(pTabela);
}

} // namespace tavir
