#include "import/importa_bloco_i.h"

#include "database/datamodules/dm.h"
#include "platform/dataset/client_data_set.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

namespace tavir {

using enum TGuardaRegistro;

namespace {

const QString kI010 = QStringLiteral("I010");

} // namespace

TImportaBlocoI::TImportaBlocoI()
    : TImportaBlocoColetado({
          {u"I012", u"", Lista},
          {u"I015", u"I012", Colecao},
          {u"I030", u"", Lista},
          {u"I050", u"", Lista},
          {u"I051", u"I050", Colecao},
          {u"I075", u"", Lista},
          {u"I100", u"", Lista},
          {u"I150", u"", Lista},
          {u"I151", u"I150", Colecao},
          {u"I155", u"I150", Colecao},
          {u"I200", u"", Lista},
          {u"I250", u"I200", Colecao},
      })
{
}

void TImportaBlocoI::TrataRegBlocoI(TInterfaceRegistro &pInterfaceRegistro)
{
    if (!VerificaPersistencia(pInterfaceRegistro.IdRegistro(), kI010)) {
        TrataRegistro(pInterfaceRegistro);
        return;
    }
    // The merge needs the lent object, so an I010 arriving without it is refused here instead of
    // dereferencing null.
    if (!m_identificacaoPai)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("a identificação do bloco 0 não foi lida."));
    FIdentificacao = m_identificacaoPai;
    try {
        if (!FIdentificacao->AtualizaLinha(pInterfaceRegistro))
            FalhaRegistro(pInterfaceRegistro, QStringLiteral("a identificação não recebe este registro."));
    } catch (const EImportacaoRegistro &) {
        // Rethrown untouched, so that the refusal raised inside this try is not wrapped a second
        // time below.
        throw;
    } catch (const TavirError &e) {
        FalhaRegistro(pInterfaceRegistro, e.message());
    }
    // The write happens after reading has moved on, so the line is kept for errors raised then.
    m_linhaI010 = LinhaArquivo();
}

void TImportaBlocoI::PersisteBlocoI()
{
    // The chart of accounts goes after the balances and entries, whatever the file's order.
    static const TPassoGravacao passos[] = {
        {u"I012", {{u"I015"}}},
        {u"I030"},
        {u"I150", {{u"I151"}, {u"I155"}}},
        {u"I200", {{u"I250"}}},
        {u"I050", {{u"I051"}}},
        {u"I075"},
        {u"I100"},
    };
    for (const TPassoGravacao &passo : passos)
        GravaDocumentos(passo);
    AtualizaIdentificacao();
}

void TImportaBlocoI::AtualizaIdentificacao()
{
    if (!FIdentificacao)
        return;
    const auto falha = [this](const QString &motivo) { throw EImportacaoRegistro(m_linhaI010, kI010, motivo); };
    TColecaoCampos *campos = FIdentificacao->InfoCampos(kI010);
    TClientDataSet *ds = DataModule() ? DataModule()->FindClientDataSet(QStringLiteral("CdsIdentificacao")) : nullptr;
    if (!campos || !ds)
        falha(QStringLiteral("a identificação do período não tem onde receber os campos do registro."));
    // A dataset found open is edited at its current row and left open; only one opened here is
    // positioned on the period and closed again.
    const bool abriu = !ds->Active();
    try {
        if (abriu) {
            ds->Open();
            if (!ds->Locate(QStringLiteral("T000_MOVIMENTO"), FbValue(Movimento())))
                falha(QStringLiteral("a identificação do período %1 não está gravada.").arg(Movimento()));
        }
        ds->Edit();
        TZetReg::PreencheDataset(*ds, *campos);
        ds->Post();
    } catch (const EImportacaoRegistro &) {
        throw;
    } catch (const TavirError &e) {
        falha(e.message());
    }
    if (abriu)
        ds->Close();
}

} // namespace tavir
