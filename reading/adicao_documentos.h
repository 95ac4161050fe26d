#pragma once

#include "platform/firebird/fb_value.h"
#include "reading/identificacao_arquivo.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavir {

class FbAttachment;
class TDM;
class TInterfaceRegistro;

//! The four menu entries of the add-documents form.
namespace modo_adicao {
constexpr int Prumo = 268;        //!< own-issue documents of a Prumo media file: blocks 0 and C
constexpr int ArquivoTexto = 235; //!< a LA-ICMS text file: blocks 0, E and 8
constexpr int Giam = 275;         //!< a GI-ICMS text file replacing the period's: blocks 0, G and 8
constexpr int CapsulaGiam = 287;  //!< the period's own GI-ICMS capsule: blocks 0, G and 8
} // namespace modo_adicao

//! What the identification read of a file to be added found.
struct TIdentificacaoAdicao
{
    QString Arquivo;
    QString CNPJ, InscEstadual, Contribuinte, Municipio, UF, InscMunicipal;
    //! "dd/mm/yyyy" as shown, and as dates (today where one does not decode).
    QString DataIni, DataFim;
    QDate DataIniPeriodo, DataFimPeriodo;
    //! Field 15 of 0000.
    QString CodigoConteudo;
    //! True until a C020 with IND_EMIT "1" is read.
    bool EmissaoPropria = true;
    //! "," + field 11 of 0030 holds ",2,3".
    bool Flag23 = false;
    //! The first four characters of every 9900's counted record id.
    QStringList RegistrosContados;
    //! The obligation letter of the content code and counted records; empty when none.
    QString Obrigatoriedade;
    //! The profile flags of 0025 and 0030.
    TRegPerfil Perfil;
};

//! Reads the identification of a record text file for an add in the given mode: header, address
//! and profile records, C020 emitters, and the 9900 counts near the end (after the first 0030 the
//! reading jumps to 4096 bytes before the end, or for a Prumo extract past 18370 bytes to 8370
//! before it). Raises TavirError "Erro na abertura do arquivo\r\nMensagem: " + reason.
TIdentificacaoAdicao LeIdentificacaoAdicao(const QString &pArquivo, int pMenu, const std::function<QDate()> &pHoje = {});

//! The obligation letter of a content code and counted record ids; empty when nothing decides.
QString ObrigatoriedadeAdicao(const QString &pConteudo, bool pFlag23, const QStringList &pContados);

//! The extension check of a chosen file in a mode: empty when it passes, else the message.
QString ConfereExtensaoAdicao(int pMenu, const QString &pArquivo);
//! The content check of a read file in a mode: empty when it passes, else the message.
QString ConfereConteudoAdicao(int pMenu, const TIdentificacaoAdicao &pIdentificacao);

//! One row of the critique list of an add.
struct TCriticaAdicao
{
    qint64 linha = 0;
    QString mensagem;
    QString registro;
    QString campo;
    int indiceCritica = 0;
    QString ConteudoCampo;
};

//! The partial values of one posting summed by CFOP and rate.
class TClassCfopAliq
{
public:
    QString cfop;
    QString aliq_icms;
    std::optional<FbNumeric> vl_bc_icms_i;
    std::optional<FbNumeric> vl_icms_i;
};

//! The 8540 records of the posting being read, summed by CFOP and rate and written under it.
class TClass8540
{
public:
    //! Over the temporary database (not owned).
    explicit TClass8540(FbAttachment &pBase, int pMovimento) : m_base(pBase), m_movimento(pMovimento) {}
    //! A new posting: the items of the previous one are written first.
    void TramentoPai(qint64 pChave);
    //! One 8540 record of the current posting.
    void PopulaRegistros(const TInterfaceRegistro &pRegistro);
    //! One T813 row per item under the current posting.
    void Persiste();
    void LimpaLista() { ListaCfopAliq.clear(); }

    qint64 chaveRegistroPai = 0;
    std::vector<TClassCfopAliq> ListaCfopAliq;

private:
    FbAttachment &m_base;
    int m_movimento;
};

//! The temporary block-8 database of a GI-ICMS add: a copy of the empty template in the private
//! temporary folder, filled with the file's participants, postings and partial values during the
//! check pass, and compared with the open period's entries.
class TBaseTempBloco8
{
public:
    //! For the period; the template and the folder of the copy.
    TBaseTempBloco8(TDM &pDM, int pMovimento, QString pModelo, QString pPasta);
    ~TBaseTempBloco8();
    TBaseTempBloco8(const TBaseTempBloco8 &) = delete;
    TBaseTempBloco8 &operator=(const TBaseTempBloco8 &) = delete;

    //! The copy's path ("basetempBloco8.fdb" in the folder).
    QString Arquivo() const;
    //! One record of the check pass at its line: 0000 creates the database, 0150, 8530, 8540 and
    //! 8990 fill it; others are ignored.
    void PopulaBaseTempBloco8(const TInterfaceRegistro &pRegistro, qint64 pLinha);
    //! Appends a critique for every posting without an entry and every matched posting whose
    //! partial values differ; true when at least one was written.
    bool ComparaBaseTempBloco8(std::vector<TCriticaAdicao> &pCriticas, const std::function<void(const QString &)> &pProgresso = {});
    //! The most critiques one comparison writes.
    int LimiteCriticas = 100000;
    //! Closes and deletes the copy; raises "Erro ao excluir base de dados temporária".
    void ExcluiBaseTempBloco8();

private:
    struct TLinha;
    bool testarE025Com8540(const TLinha &pEntrada, const TLinha &pLancamento, qint64 pToleranciaCentavos);
    void cria();

    TDM &m_dm;
    int m_movimento;
    QString m_modelo;
    QString m_pasta;
    std::unique_ptr<FbAttachment> conBaseTemp;
    std::unique_ptr<TClass8540> Classe8540;
};

//! What an add is asked to do.
struct TOpcoesAdicao
{
    //! The menu code of the mode.
    int Menu = modo_adicao::ArquivoTexto;
    //! The record text file (for a media, the remittance text taken out of it).
    QString Arquivo;
    //! True when the text came out of a media file.
    bool Midia = false;
    //! The rules folder; empty: the data module's.
    QString PastaRegras;
    //! The obligation letter of the file.
    QString Obrigatoriedade;
    //! The taxpayer's profile letters.
    QString PerfilContribuinte = QStringLiteral("f");
    //! Progress texts; may be empty.
    std::function<void(const QString &)> Progresso;
    //! Called before each record of the import pass is handed over; what it raises fails the add.
    std::function<void(const TInterfaceRegistro &, qint64 pLinha)> AntesDeImportar;
    //! Called inside the add's transaction after the import, before the commit (the capsule's
    //! delivery rows); what it raises fails the add.
    std::function<void()> AntesDeConfirmar;
};

//! How an add ended.
struct TResultadoAdicao
{
    //! The check pass found the file valid and, for GI-ICMS, no block-8 divergence.
    bool Valido = false;
    //! The documents are in the period.
    bool Adicionado = false;
    //! Block-8 divergences are the critiques.
    bool DivergenciasBloco8 = false;
    //! Why the add failed; empty when it did not.
    QString Erro;
    //! The critiques of the check pass, or of the block-8 comparison.
    std::vector<TCriticaAdicao> Criticas;
    //! The participant inconsistency report of a Prumo add.
    QStringList ErrosInconsistencia;
    qint64 MaxCodPar = 0;
    qint64 MaxNatOper = 0;
    //! The profile letter the file was validated under.
    QChar PerfilValidacao;
};

//! Adds the documents of a record file to the open period, with no window: the check pass (with
//! the block-8 comparison of a GI-ICMS add), then, in one transaction, the deletion of the
//! period's GI-ICMS data (mode 275), the import pass of the blocks the mode adds, the key
//! counters and the adjustments; a failure leaves the period as it was.
class TAdicaoDocumentos
{
public:
    explicit TAdicaoDocumentos(TDM &pDM) : m_dm(pDM) {}

    TResultadoAdicao ValidaEAdiciona(const TOpcoesAdicao &pOpcoes);
    //! Mode 268: the NCM and unit of every product from the period's note items of its code.
    void AtualizaProdutos();
    //! The change marks of the incentive calculation tables after an add of the mode.
    void AjustaTabelasCaldrim(int pMenu);
    //! The folder of the temporary database; the private temporary folder unless set.
    QString PastaTemporaria;
    //! The most critiques the block-8 comparison of a GI-ICMS add lists.
    int LimiteCriticasBloco8 = 100000;

private:
    TDM &m_dm;
};

} // namespace tavir
