/*
 * Brings up the database connection, saves or undoes rows posted in client datasets, and gives
 * fields the masks kept in table MASCARA. Before connecting, it asks hooks for the connection data
 * and repeats until the database controller succeeds or the program is ended. A post applies the
 * pending changes through the provider, whose error event fills a shared record that the post
 * handler reads afterwards. Opening a dataset takes masks from an index in memory and goes to the
 * dictionary, through the work datasets, when a field is missing there. ControleBaseDados must be
 * set before connecting, or the set-up is skipped.
 */
#include "database/datamodules/dm_generico.h"

#include "database/controle_base_dados.h"
#include "database/processa_sql.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_database_file.h"
#include "platform/paths/app_paths.h"
#include "util/ao_sair.h"
#include "util/messages.h"
#include "util/process_routines.h"
#include "platform/format/numbers.h"
#include "util/file_version_information.h"
#include "util/text_routines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace tavir {

namespace {

QChar primeiro(const QString &texto)
{
    return texto.isEmpty() ? QChar() : texto.front();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TUpdateErrorRecord

void TUpdateErrorRecord::Clear()
{
    MessageError.clear();
    // ukModify is the neutral start: a failure that never reaches the provider's error event then
    // counts as a change, not a delete, and the row returns to edit.
    UpdateKind = TUpdateKind::ukModify;
}

bool TUpdateErrorRecord::hasError() const
{
    return !MessageError.trimmed().isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Hooks

TGenericContextoValidacao::TGenericContextoValidacao(TContextoZET *pContexto) : Contexto(pContexto) {}

TGenericContextoValidacao::~TGenericContextoValidacao() = default;

void TGenericContextoValidacao::marcaAtualizacaoBloco0(const QString &) {}
void TGenericContextoValidacao::preparaRegistros(const QString &) {}
void TGenericContextoValidacao::preparaRegistrosE026(const QString &) {}
void TGenericContextoValidacao::preparaRegistros8505(const QString &) {}
void TGenericContextoValidacao::preparaRegistrosSTDA(const QString &, bool) {}
void TGenericContextoValidacao::gerarBloco0(bool) {}

bool TGenericContextoValidacao::verificaCdsPadrao(const QString &, TDataSet *, QString &)
{
    return false;
}

TGenericControleMascara::~TGenericControleMascara() = default;

void TGenericControleMascara::abrirFormulario(QObject *, QObject *) {}

// ---------------------------------------------------------------------------------------------
// TDMGenerico

TDMGenerico::TDMGenerico()
    : m_mascaras(std::make_unique<TArvoreBinariaTabelaMascara>()),
      m_erroAtualizacao(std::make_unique<TUpdateErrorRecord>()),
      m_listaArquivos(std::make_unique<TListClientDataSet>())
{
    sqldsWork.setSQLConnection(&sqlCon);
    dspWork.setDataSet(&sqldsWork);
    // Updates find their row by key alone; the old values of the other columns take no part in the
    // search.
    dspWork.UpdateMode = TUpdateMode::upWhereKeyOnly;
    // poAllowCommandText lets cdsWork send SQL of its own, which GenericDataSetAfterOpen needs for
    // its MASCARA query.
    dspWork.Options = poAllowMultiRecordUpdates | poAllowCommandText | poUseQuoteChar;
    dspWork.OnUpdateError = [this](TDataSetProvider &s, TDataSet &d, const EDatabaseError &e, TUpdateKind k,
                                   TResolverResponse &r) { GenericProviderUpdateError(s, d, e, k, r); };
    cdsWork.setProvider(&dspWork);
    cdsWork.AfterClose = [this](TDataSet &d) { cdsWorkAfterClose(d); };
    cdsWork.AfterPost = [this](TDataSet &d) { GenericDataSetAfterPost(d); };
    cdsWork.AfterDelete = [this](TDataSet &d) { GenericDataSetAfterPost(d); };
    cdsWork.AfterCancel = [this](TDataSet &d) { GenericDataSetAfterCancel(d); };
    sqlCon.AfterConnect = [this](TSQLConnection &c) { GenericSqlConnectionAfterConnect(c); };
    sqlCon.BeforeConnect = [this](TSQLConnection &c) { GenericSqlConnectionBeforeConnect(c); };
    ArquivoBancoVazio = AppPaths::readPath(QStringLiteral("Dados/Banco_Vazio.fdb"));
}

TDMGenerico::~TDMGenerico()
{
    // The work datasets' handlers call back into this module: unhook them before it goes.
    cdsWork.AfterClose = nullptr;
    cdsWork.AfterPost = nullptr;
    cdsWork.AfterDelete = nullptr;
    cdsWork.AfterCancel = nullptr;
    sqlCon.AfterConnect = nullptr;
    sqlCon.BeforeConnect = nullptr;
    dspWork.OnUpdateError = nullptr;
}

// ContextoValidacao and ControleMascara are reset here, so they must be assigned after this call.
// ControleBaseDados is only read, through modoCDS, and must already be set for InicializaModoCDS
// to run.
void TDMGenerico::DataModuleCreate()
{
    m_mascarasAtivas = true;
    ContextoValidacao = nullptr;
    ControleMascara = nullptr;
    if (!m_mascaras)
        m_mascaras = std::make_unique<TArvoreBinariaTabelaMascara>();
    if (!m_erroAtualizacao)
        m_erroAtualizacao = std::make_unique<TUpdateErrorRecord>();
    if (modoCDS())
        InicializaModoCDS();
    TFileVersionInformation versao;
    if (QCoreApplication::instance())
        versao.GetInfo(QCoreApplication::applicationFilePath());
    Versao = format::strToIntDef(versao.FileMajorVersion(), 0);
    Release = format::strToIntDef(versao.FileMinorVersion(), 0);
    Build = format::strToIntDef(versao.FileBuildVersion(), 0);
    TipoVersao = primeiro(versao.FileReleaseVersion());
    NomeSistema = versao.ProductName();
    if (!m_listaArquivos)
        m_listaArquivos = std::make_unique<TListClientDataSet>();
}

void TDMGenerico::DataModuleDestroy()
{
    // Fresh empty objects take the place of the old ones, not null pointers, because handlers such
    // as GenericProviderUpdateError use them without a test. References taken earlier no longer
    // hold after this.
    m_mascaras = std::make_unique<TArvoreBinariaTabelaMascara>();
    m_erroAtualizacao = std::make_unique<TUpdateErrorRecord>();
    m_listaArquivos = std::make_unique<TListClientDataSet>();
}

bool TDMGenerico::modoCDS() const
{
    return ControleBaseDados && ControleBaseDados->ControleCDS.Ativo;
}

void TDMGenerico::ConfiguraAmbienteOracle() {}

void TDMGenerico::InicializaModoCDS() {}

bool TDMGenerico::registroEhFonteCa(const QString &)
{
    return false;
}

void TDMGenerico::GenericSqlConnectionAfterConnect(TSQLConnection &)
{
    if (ControleBaseDados && ControleBaseDados->DadosConexao().TipoBanco == TTipoBanco::tbOracle)
        ConfiguraAmbienteOracle();
}

void TDMGenerico::cdsWorkAfterClose(TDataSet &)
{
    sqldsWork.Close();
}

void TDMGenerico::GenericProviderUpdateError(TDataSetProvider &, TDataSet &, const EDatabaseError &E,
                                             TUpdateKind UpdateKind, TResolverResponse &)
{
    // Runs while ApplyUpdates is working and only takes note, leaving the response as it came.
    // When several rows fail, the text and kind of the last one remain.
    m_erroAtualizacao->MessageError = E.message();
    m_erroAtualizacao->UpdateKind = UpdateKind;
}

void TDMGenerico::GenericDataSetAfterCancel(TDataSet &DataSet)
{
    if (modoCDS())
        return;
    // CancelUpdates discards the whole log of pending changes, not just those of the cancelled
    // row.
    if (auto *cds = dynamic_cast<TClientDataSet *>(&DataSet))
        cds->CancelUpdates();
}

void TDMGenerico::GenericDataSetAfterPost(TDataSet &DataSet)
{
    if (modoCDS()) {
        m_listaArquivos->SaveDataSets();
        return;
    }
    TUpdateErrorRecord &erro = *m_erroAtualizacao;
    erro.Clear();
    auto *cds = dynamic_cast<TClientDataSet *>(&DataSet);
    if (!cds)
        return;
    QString motivo;
    try {
        // With -1 there is no limit on errors, so the rows after a failed one are still tried; the
        // result is the number of errors.
        if (cds->ApplyUpdates(-1) > 0) {
            // The database's own text stays with the error as its technical detail.
            motivo = erro.MessageError;
            erro.MessageError = QStringLiteral("Erro na atualização de \"%1\"").arg(DataSet.Name());
        }
    } catch (const TavirError &e) {
        erro.MessageError = e.message();
        motivo = e.where();
    }
    if (!erro.hasError())
        return;
    // A refused delete has already taken the row out of the client dataset, and dropping the
    // pending changes brings it back. After an insert or a change the row is reopened in edit, so
    // what was typed is not lost.
    if (erro.UpdateKind == TUpdateKind::ukDelete)
        cds->CancelUpdates();
    else
        cds->Edit();
    throw EDatabaseError(erro.MessageError, motivo);
}

// Largest value with tamanho digits in all, precisao of them decimals: 10 and 2 give 100000000 -
// 0.01 = 99999999.99. Size 13 answers with a fixed value and does not look at precisao.
long double TDMGenerico::limiteDecimal(int tamanho, int precisao)
{
    if (tamanho == 13)
        return 99999999999.99L;
    return potencia(10, tamanho - precisao) - potencia(10, -precisao);
}

void TDMGenerico::aplicaMascara(TField &campo, const TCampoMascara &m)
{
    switch (campo.DataType()) {
    case TFieldType::ftString: {
        QString mascara = m.EditMask;
        // In a Delphi mask the part after the last semicolon is the character shown in empty
        // positions. A mask that ends in the semicolon has none, so a blank is added: "99/99;1;"
        // becomes "99/99;1; ".
        if (!mascara.isEmpty() && mascara.endsWith(u';'))
            mascara += u' ';
        campo.setEditMask(mascara);
        break;
    }
    case TFieldType::ftCurrency:
        campo.setDisplayFormat(m.DisplayFormat);
        campo.setEditFormat(m.EditFormat);
        campo.setEditMask(m.EditMask);
        campo.setCurrency(false);
        campo.setMaxValue(FbValue(double(limiteDecimal(m.Tamanho, m.Precisao))));
        campo.setPrecision(m.Precisao);
        break;
    case TFieldType::ftFMTBcd:
        campo.setDisplayFormat(m.DisplayFormat);
        campo.setEditFormat(m.EditFormat);
        campo.setEditMask(m.EditMask);
        // The limit travels as text, since a double cannot hold long decimals exactly. The minimum
        // of 0 below puts negative values out of range, a bound the other types do not get here.
        campo.setMaxValue(FbValue(format::formatGeneral(limiteDecimal(m.Tamanho, m.Precisao))));
        campo.setMinValue(FbValue(QStringLiteral("0")));
        break;
    case TFieldType::ftInteger:
        campo.setDisplayFormat(m.DisplayFormat);
        campo.setEditFormat(m.EditFormat);
        campo.setEditMask(m.EditMask);
        // Tamanho 4 gives 10000 - 1 = 9999. Nine digits always fit a 32-bit integer, while ten can
        // pass 2147483647; sizes outside 1 to 9 set 0.
        campo.setMaxValue(m.Tamanho >= 1 && m.Tamanho <= 9 ? FbValue(qint64(potencia(10, m.Tamanho)) - 1) : FbValue(0));
        break;
    case TFieldType::ftFloat:
        campo.setDisplayFormat(m.DisplayFormat);
        campo.setEditFormat(m.EditFormat);
        campo.setEditMask(m.EditMask);
        campo.setMaxValue(FbValue(double(limiteDecimal(m.Tamanho, m.Precisao))));
        campo.setPrecision(m.Precisao);
        break;
    case TFieldType::ftDateTime:
    case TFieldType::ftDate:
        campo.setDisplayFormat(m.DisplayFormat);
        campo.setEditMask(m.EditMask);
        break;
    default: campo.setEditMask(m.EditMask); break;
    }
}

void TDMGenerico::GenericDataSetAfterOpen(TDataSet &DataSet)
{
    // The flag turns away a nested call, so a dataset opened while masks are being set does not
    // start a second run over the shared cdsWork.
    if (!m_mascarasAtivas || m_aplicandoMascaras)
        return;
    m_aplicandoMascaras = true;
    DataSet.DisableControls();
    // Runs on each way out, exceptions included. A flag left true would stop masks for later
    // datasets, and a missing EnableControls would leave the screen controls without updates.
    AoSair restaura([&] {
        DataSet.EnableControls();
        m_aplicandoMascaras = false;
    });

    // 1. What the index already knows.
    TTabelaMascara *tabela = m_mascaras->get(DataSet.Name());
    if (tabela) {
        // One field without an index entry ends the loop and sends the whole dataset to the
        // dictionary, where all its fields are gone over again.
        bool completa = true;
        for (int i = 0; i < DataSet.FieldCount() && completa; ++i) {
            TField &campo = DataSet.Fields(i);
            if (const TCampoMascara *m = tabela->getCampo(campo.FieldName().toUpper()))
                aplicaMascara(campo, *m);
            else
                completa = false;
        }
        if (completa)
            return;
    }

    // 2. The dictionary rows of the table behind the dataset (its name without "cds").
    const QString nomeTabela = DataSet.Name().mid(3).toUpper();
    std::unique_ptr<TTabelaMascara> nova;
    // Only a table unknown to the index is built in nova. If the read below fails, nova is dropped
    // without being registered, and the next open tries again.
    if (!tabela) {
        nova = std::make_unique<TTabelaMascara>(DataSet.Name());
        tabela = nova.get();
    }
    try {
        cdsWork.Close();
        sqldsWork.Close();
        cdsWork.setCommandText(QStringLiteral("select * from MASCARA where TABELA = :TABELA"));
        cdsWork.ParamByName(QStringLiteral("TABELA")).setAsString(nomeTabela);
        cdsWork.Open();
    } catch (const TavirError &) {
        // Without the dictionary the dataset simply has no masks.
        cdsWork.Close();
        cdsWork.setCommandText(QString());
        return;
    }

    // 3. Each field's row.
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TField &campo = DataSet.Fields(i);
        bool achou = false;
        try {
            achou = cdsWork.Locate(QStringLiteral("TABELA;CAMPO"),
                                   TVariantArray{FbValue(nomeTabela), FbValue(campo.FieldName().toUpper())});
        } catch (const TavirError &) {
            achou = false;
        }
        if (!achou)
            continue;
        auto m = std::make_unique<TCampoMascara>();
        auto texto = [&](const char *nome) {
            const TField *f = cdsWork.FindField(QLatin1String(nome));
            return f ? f->AsString() : QString();
        };
        // A missing column, a null or a value that cannot be read as a number gives 0, so a poor
        // dictionary row does not stop the dataset from opening.
        auto inteiro = [&](const char *nome) {
            const TField *f = cdsWork.FindField(QLatin1String(nome));
            try {
                return f && !f->IsNull() ? f->AsInteger() : 0;
            } catch (const TavirError &) {
                return 0;
            }
        };
        m->Campo = texto("CAMPO");
        m->Ordem = inteiro("ORDEM");
        m->ClassType = texto("CLASSTYPE");
        m->Tamanho = inteiro("TAMANHO");
        m->Precisao = inteiro("PRECISAO");
        m->Especial = primeiro(texto("ESPECIAL"));
        m->DisplayFormat = texto("DISPLAYFORMAT");
        m->EditFormat = texto("EDITFORMAT");
        m->EditMask = texto("EDITMASK");
        m->CadManual = primeiro(texto("CADMANUAL"));
        m->Atual = primeiro(texto("ATUAL"));
        aplicaMascara(campo, *m);
        tabela->addCampo(std::move(m));
    }

    // 4. The table joins the index, also when it has no rows.
    cdsWork.Close();
    cdsWork.setCommandText(QString());
    if (nova)
        m_mascaras->add(std::move(nova));
}

// ---------------------------------------------------------------------------------------------
// Connection start-up

void TDMGenerico::mensagem(TTipoMensagem pTipo, const QString &pTexto) const
{
    if (OnMensagem)
        OnMensagem(pTipo, pTexto);
    else
        showMessage(pTexto);
}

bool TDMGenerico::pergunta(const QString &pTexto) const
{
    // With no handler to ask, the answer is yes.
    return OnPergunta ? OnPergunta(pTexto) : true;
}

// Never returns: callers rely on the exception to leave their own code, with no return after the
// call. m_terminar is set first, so it is already true for whoever catches it.
void TDMGenerico::terminaAplicacao(const QString &pTexto)
{
    if (!pTexto.isEmpty())
        mensagem(TTipoMensagem::Erro, pTexto);
    m_terminar = true;
    throw ETerminarAplicacao();
}

QString TDMGenerico::textoFalhaControle() const
{
    QString texto = ControleBaseDados->Mensagem();
    if (!ControleBaseDados->Erro().trimmed().isEmpty())
        texto += QStringLiteral("\r\nMotivo: ") + ControleBaseDados->Erro();
    return texto;
}

void TDMGenerico::GenericSqlConnectionBeforeConnect(TSQLConnection &Sender)
{
    // m_conectando is true while the controller works, here and in trocaConexao, so a connect made
    // from inside Executar does not start this set-up again.
    if (m_conectando || !ControleBaseDados)
        return;
    Sender.CloseDataSets();
    if (Sender.attachment().isConnected())
        Sender.attachment().detach();
    Sender.Name = QFileInfo(QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                         : QStringLiteral("/proc/self/exe"))
                      .fileName();
    m_conectando = true;
    AoSair limpa([this] { m_conectando = false; });

    TDadosConexao dados = ControleBaseDados->DadosConexao();
    // The hook receives dados to fill in. Without a hook, or when it declines, the program ends
    // with no message.
    if (!OnRecuperaConexaoAtiva || !OnRecuperaConexaoAtiva(dados))
        terminaAplicacao(QString());
    ControleBaseDados->setDadosConexao(dados);

    if (dados.TipoBanco == TTipoBanco::tbGenerico) {
        // The empty database is copied only when the file is absent, the template exists and the
        // folder can be made, so a database already in place is left alone.
        const QString banco = dados.caminhoLocal();
        // A copy that is not complete never stands under the database's name.
        if (!QFileInfo::exists(banco) && QFileInfo::exists(ArquivoBancoVazio)
            && QDir().mkpath(QFileInfo(banco).absolutePath())) {
            try {
                fb_file::copyInPlace(ArquivoBancoVazio, banco);
            } catch (const EInOutError &) {
                // The connection below reports the missing database.
            }
        }
        // The file may still be held by a copy that is closing: wait for it a little.
        for (int tentativa = 1; tentativa <= 6; ++tentativa) {
            QFile f(banco);
            // There are six tries, with a wait after each of the first five; then the code goes on
            // regardless and leaves the outcome to Executar.
            if (f.open(QIODevice::ReadOnly) || tentativa == 6)
                break;
            aguarda(2000);
        }
    }
    SessionName = TProcessaSQL::getTipoBanco(dados.TipoBanco);

    while (!ControleBaseDados->Executar()) {
        // A failed run may leave the connection attached, so it is detached before other data are
        // chosen and tried.
        if (Sender.attachment().isConnected())
            Sender.attachment().detach();
        mensagem(TTipoMensagem::Erro, textoFalhaControle());
        if (!OnMostraConexoes || !OnMostraConexoes(dados))
            terminaAplicacao(QString());
        if (OnArmazenaConexao)
            OnArmazenaConexao(dados);
        ControleBaseDados->setDadosConexao(dados);
    }
}

// Refusing the first dialog returns false with the controller's data untouched. Once
// setDadosConexao has run they are replaced, so refusing a later dialog ends the program instead.
bool TDMGenerico::trocaConexao()
{
    if (!ControleBaseDados)
        return false;
    TDadosConexao dados = ControleBaseDados->DadosConexao();
    if (!OnMostraConexoes || !OnMostraConexoes(dados))
        return false;
    // The former value is put back, not plain false, so a call made during a connection leaves
    // that one's guard in place.
    const bool conectando = m_conectando;
    m_conectando = true;
    AoSair restaura([this, conectando] { m_conectando = conectando; });
    for (;;) {
        ControleBaseDados->setDadosConexao(dados);
        if (ControleBaseDados->Executar())
            return true;
        if (ControleBaseDados->Erro().trimmed().isEmpty())
            mensagem(TTipoMensagem::Informacao, ControleBaseDados->Mensagem());
        else
            mensagem(TTipoMensagem::Erro, textoFalhaControle());
        if (!OnMostraConexoes || !OnMostraConexoes(dados))
            terminaAplicacao(QString());
    }
}

} // namespace tavir
