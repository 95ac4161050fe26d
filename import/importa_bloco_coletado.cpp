/*
 * Keeps the records of a block as compact texts while the file is read, then rebuilds them one at
 * a time to write them to the datasets. TrataRegistro finds the record's rule by id, turns the
 * line into text and stores it under the parent that m_atuais holds as current. Writing starts at
 * a document: GravaDataSet goes down the TPassoGravacao tree through gravaRegistro, and
 * MontaRegistro makes the record object again from the text. Rule indexes tie together m_regras,
 * m_documentos and m_atuais, so the rule table stays fixed after the constructor. Failures while
 * writing carry the line number the record was read from.
 */
#include "import/importa_bloco_coletado.h"

#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/client_data_set.h"
#include "records/base/classe_registro.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

#include <algorithm>

namespace tavir {

TRegistroColetado::TRegistroColetado(int pRegra, int pLinha, QByteArray pTexto)
    : m_regra(quint16(pRegra)), m_texto(std::move(pTexto))
{
    setNumLinha(pLinha);
}

TRegistroColetado::~TRegistroColetado() = default;

// The "\n" goes in front of the merged line, so the record's own line stays first and
// MontaRegistro can replay the others in the order they came.
void TRegistroColetado::Mescla(const QByteArray &pTexto)
{
    m_texto += '\n';
    m_texto += pTexto;
}

TColecaoZetReg *TRegistroColetado::Filhos(int pSlot) const
{
    // The slot array does not exist until the first child comes, and a slot in it stays null until
    // its own first child, so both cases give null.
    return m_filhos ? m_filhos[size_t(pSlot)].get() : nullptr;
}

TColecaoZetReg &TRegistroColetado::CriaFilhos(int pSlot, int pVagas)
{
    // The array is made once and never grown, so pVagas must be the full slot count of the
    // parent's rule and not just pSlot + 1. Later calls ignore it.
    if (!m_filhos)
        m_filhos = std::make_unique<std::unique_ptr<TColecaoZetReg>[]>(size_t(pVagas));
    auto &lista = m_filhos[size_t(pSlot)];
    if (!lista)
        lista = std::make_unique<TColecaoZetReg>();
    return *lista;
}

// Turns the rule table into indexed rules and throws EImportacao when a parent or a record class
// cannot be found, before any line is read.
TImportaBlocoColetado::TImportaBlocoColetado(std::vector<TRegraRegistro> pRegras)
{
    const TFabricaRegistros &fabrica = TFabricaRegistros::instancia();
    for (const TRegraRegistro &r : pRegras) {
        Regra regra;
        regra.id = QString::fromUtf16(r.id);
        regra.guarda = r.guarda;
        const QString pai = QString::fromUtf16(r.pai);
        if (!pai.isEmpty()) {
            // Only the rules already added are searched, so a parent must stand before its
            // children in the table. This also makes a parent's index smaller than its child's,
            // which ends the walks up the chain.
            regra.pai = regraDoId(pai);
            if (regra.pai < 0)
                throw EImportacao(QStringLiteral("O registro %1 não tem o registro pai %2 na tabela do bloco.").arg(regra.id, pai));
        }
        // A merged record never gets an object of its own, so it needs no class. For the other
        // kinds MontaRegistro relies on this pointer not being null.
        regra.classe = r.guarda == TGuardaRegistro::Mesclado ? nullptr : fabrica.classeDoId(regra.id);
        if (r.guarda != TGuardaRegistro::Mesclado && !regra.classe)
            throw EImportacao(QStringLiteral("O registro %1 não tem classe.").arg(regra.id));
        // Slots are numbered per parent in table order, and vagas ends as their count. With
        // children X, Y (merged) and Z under one parent, X takes slot 0, Y keeps -1, Z takes slot
        // 1, and vagas is 2.
        if (regra.pai >= 0 && r.guarda != TGuardaRegistro::Mesclado)
            regra.slot = m_regras[size_t(regra.pai)].vagas++;
        m_regras.push_back(std::move(regra));
    }
    // A new record of a rule ends the current records of every rule below it, so that a later
    // child never lands under the previous document.
    for (size_t i = 0; i < m_regras.size(); ++i) {
        // Climbs to the topmost ancestor, so a grandchild is listed under its parent and under its
        // grandparent too.
        for (int p = m_regras[i].pai; p >= 0; p = m_regras[size_t(p)].pai)
            m_regras[size_t(p)].descendentes.push_back(int(i));
    }
    // Both vectors run parallel to m_regras. Only the entries of Lista rules ever receive
    // documents.
    m_documentos.resize(m_regras.size());
    m_atuais.assign(m_regras.size(), nullptr);
}

TImportaBlocoColetado::~TImportaBlocoColetado() = default;

// Gives the first rule in table order that VerificaPersistencia accepts for the id, or -1. The
// order of the table therefore matters if more than one could match.
int TImportaBlocoColetado::regraDoId(const QString &pId) const
{
    for (size_t i = 0; i < m_regras.size(); ++i) {
        if (VerificaPersistencia(pId, m_regras[i].id))
            return int(i);
    }
    return -1;
}

// Field 0 is left out because the id already opens the text. A null field still writes its
// separator, which keeps later fields in position: values 5, null and 7 of a D030 give
// "D030|5||7".
QByteArray TImportaBlocoColetado::textoDaLinha(const TInterfaceRegistro &pInterfaceRegistro)
{
    QByteArray out = pInterfaceRegistro.IdRegistro().toUtf8();
    const TRegistroZET *r = pInterfaceRegistro.RegistroZET();
    for (int i = 1; r && i < r->Count(); ++i) {
        out += '|';
        const TCampoZET *campo = r->getCampoZET(i);
        if (!campo->IsNull())
            out += campo->AsString().toUtf8();
    }
    return out;
}

// Reads back what textoDaLinha wrote. The target is cleared first because the same line object
// serves one record after another, and values of the previous one must not remain.
void TImportaBlocoColetado::preencheLinha(TInterfaceRegistro &pInterfaceRegistro, QByteArrayView pLinha)
{
    qsizetype fim = pLinha.indexOf('|');
    const QString id = QString::fromUtf8(pLinha.first(fim < 0 ? pLinha.size() : fim));
    pInterfaceRegistro.setIdRegistro(id);
    pInterfaceRegistro.Clear();
    const TRegistroZET *r = pInterfaceRegistro.RegistroZET();
    if (!r)
        throw EImportacao(QStringLiteral("O leiaute não tem o registro %1.").arg(id));
    // fim is the separator before the next value, or -1 once the text has run out. In "D030|5||7"
    // it starts at 4 and gives "5", then an empty value that leaves the field cleared, then "7" up
    // to the end of the text, where it becomes -1.
    for (int i = 1; i < r->Count() && fim >= 0; ++i) {
        const qsizetype inicio = fim + 1;
        fim = pLinha.indexOf('|', inicio);
        const QByteArrayView valor = pLinha.sliced(inicio, (fim < 0 ? pLinha.size() : fim) - inicio);
        if (!valor.isEmpty())
            r->getCampoZET(i)->setAsString(QString::fromUtf8(valor));
    }
}

// Clears the whole branch below the rule. After a new D020, for example, a D105 is refused until
// another D100 has come, although the previous D020 had one.
void TImportaBlocoColetado::tornaAtual(int pRegra, TRegistroColetado *pRegistro)
{
    m_atuais[size_t(pRegra)] = pRegistro;
    for (int d : m_regras[size_t(pRegra)].descendentes)
        m_atuais[size_t(d)] = nullptr;
}

void TImportaBlocoColetado::TrataRegistro(TInterfaceRegistro &pInterfaceRegistro)
{
    const int indice = regraDoId(pInterfaceRegistro.IdRegistro());
    if (indice < 0)
        return;
    const Regra &regra = m_regras[size_t(indice)];
    // The current record of the parent's rule is the last one read, so the order of lines in the
    // file alone decides where a child goes.
    TRegistroColetado *pai = regra.pai >= 0 ? m_atuais[size_t(regra.pai)] : nullptr;
    if (regra.pai >= 0 && !pai)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("o registro %1 a que ele pertence não o precede.")
                                              .arg(m_regras[size_t(regra.pai)].id));
    QByteArray texto = textoDaLinha(pInterfaceRegistro);
    // Merged text goes into the parent and the method ends here: the record is not counted and
    // never becomes current, so Atual gives null for its id.
    if (regra.guarda == TGuardaRegistro::Mesclado) {
        pai->Mescla(texto);
        return;
    }
    auto registro = std::make_unique<TRegistroColetado>(indice, int(LinhaArquivo()), std::move(texto));
    // The plain pointer is taken now because ownership moves into a list or collection below,
    // while tornaAtual still needs the record afterwards.
    TRegistroColetado *novo = registro.get();
    switch (regra.guarda) {
    case TGuardaRegistro::Lista:
        m_documentos[size_t(indice)].push_back(std::move(registro));
        break;
    case TGuardaRegistro::Colecao: {
        // The key comes from the record object of the line, made only for that.
        TRegistroColetado::TChaves chaves;
        try {
            const std::unique_ptr<TZetReg> objeto = criaRegistroDaLinha(*regra.classe, nullptr, pInterfaceRegistro);
            chaves = {objeto->ChaveComparacao(), objeto->Key()};
        } catch (const EImportacaoRegistro &) {
            throw;
        } catch (const TavirError &e) {
            FalhaRegistro(pInterfaceRegistro, e.message());
        }
        TColecaoZetReg &lista = pai->CriaFilhos(regra.slot, m_regras[size_t(regra.pai)].vagas);
        // The collection asks the record for its keys while adding it. They live in the local
        // chaves, so the pointer is only lent and must be taken back before this block ends.
        registro->setChaves(&chaves);
        try {
            lista.Add(registro);
        } catch (const EOperacaoInvalida &e) {
            FalhaRegistro(pInterfaceRegistro, e.message());
        }
        novo->setChaves(nullptr);
        break;
    }
    case TGuardaRegistro::Unico: {
        TColecaoZetReg &lista = pai->CriaFilhos(regra.slot, m_regras[size_t(regra.pai)].vagas);
        // The earlier child goes before the new one is added, and its own children go with it. The
        // pointers to them in m_atuais are replaced or cleared by tornaAtual below.
        lista.Clear();
        lista.Add(registro);
        break;
    }
    case TGuardaRegistro::Mesclado:
        break;
    }
    ++m_quantidade;
    tornaAtual(indice, novo);
}

const std::vector<std::unique_ptr<TRegistroColetado>> &TImportaBlocoColetado::Documentos(const QString &pId) const
{
    // An unknown id needs something that outlives the call, since a reference is returned.
    static const std::vector<std::unique_ptr<TRegistroColetado>> nenhum;
    const int r = regraDoId(pId);
    return r < 0 ? nenhum : m_documentos[size_t(r)];
}

TRegistroColetado *TImportaBlocoColetado::Atual(const QString &pId) const
{
    const int r = regraDoId(pId);
    return r < 0 ? nullptr : m_atuais[size_t(r)];
}

// Gives direct children only. An id that is unknown, merged or under another rule yields an empty
// vector. The pointers are borrowed from the parent's collection and last as long as it does.
std::vector<TRegistroColetado *> TImportaBlocoColetado::FilhosDe(const TRegistroColetado &pRegistro,
                                                                 const QString &pId) const
{
    std::vector<TRegistroColetado *> out;
    const int r = regraDoId(pId);
    if (r < 0 || m_regras[size_t(r)].pai != pRegistro.Regra() || m_regras[size_t(r)].slot < 0)
        return out;
    if (const TColecaoZetReg *lista = pRegistro.Filhos(m_regras[size_t(r)].slot)) {
        out.reserve(size_t(lista->Count()));
        for (int i = 0; i < lista->Count(); ++i)
            out.push_back(static_cast<TRegistroColetado *>(lista->getItem(i)));
    }
    return out;
}

QString TImportaBlocoColetado::IdDe(const TRegistroColetado &pRegistro) const
{
    return m_regras[pRegistro.Regra()].id;
}

TContextoZET &TImportaBlocoColetado::ContextoEmUso() const
{
    // The importer's own context comes first; the data module's is used only when there is none.
    TContextoZET *contexto = Contexto() ? Contexto() : DataModule() ? DataModule()->Contexto() : nullptr;
    if (!contexto)
        throw EImportacao(QStringLiteral("O importador não tem o contexto do leiaute."));
    return *contexto;
}

std::unique_ptr<TRegistroDeclarado> TImportaBlocoColetado::MontaRegistro(const TRegistroColetado &pRegistro,
                                                                         TZetReg *pPai)
{
    // One line object is reused from record to record and is made again only when the layout
    // context has changed.
    if (!m_linha || m_linha->ContextoValidacao() != &ContextoEmUso())
        m_linha = std::make_unique<TInterfaceRegistro>(&ContextoEmUso());
    const QByteArray &texto = pRegistro.Texto();
    qsizetype fim = texto.indexOf('\n');
    preencheLinha(*m_linha, QByteArrayView(texto).first(fim < 0 ? texto.size() : fim));
    std::unique_ptr<TZetReg> objeto = criaRegistroDaLinha(*m_regras[pRegistro.Regra()].classe, pPai, *m_linha);
    auto *declarado = dynamic_cast<TRegistroDeclarado *>(objeto.get());
    if (!declarado || !declarado->Completo())
        throw EImportacao(QStringLiteral("O registro %1 não se refaz do que foi lido.").arg(IdDe(pRegistro)));
    // Ownership passes on only after the checks, so a throw above still frees the object.
    objeto.release();
    std::unique_ptr<TRegistroDeclarado> out(declarado);
    out->setNumLinha(pRegistro.NumLinha());
    // Each merged line overwrites m_linha, so the object has to be made from the first line before
    // this loop starts. Text without "\n" leaves fim at -1 and skips it.
    while (fim >= 0) {
        const qsizetype inicio = fim + 1;
        fim = texto.indexOf('\n', inicio);
        preencheLinha(*m_linha, QByteArrayView(texto).sliced(inicio, (fim < 0 ? texto.size() : fim) - inicio));
        out->AtualizaLinha(*m_linha);
    }
    return out;
}

TClientDataSet &TImportaBlocoColetado::DataSetDe(const TClasseRegistro &pClasse, bool pDocumento)
{
    TDM *dm = DataModule();
    TClientDataSet *ds = dm ? dm->FindClientDataSet(pClasse.DataSet) : nullptr;
    if (!ds)
        throw EImportacao(QStringLiteral("O módulo de dados não tem o conjunto de dados %1.").arg(pClasse.DataSet));
    // A document's table that hangs under the period's identification takes its keys from the
    // identification's current row: the period's, unless the caller has one open.
    const TTabela *tabela = dm->tabelaDoDataSet(*ds);
    if (pDocumento && tabela && tabela->Relacionada()) {
        TClientDataSet *pai = dm->FindClientDataSet(leiaute::nomeDataSet(*tabela->Relacionada()));
        if (pai && !pai->Active()) {
            // The identification's dataset is touched only when closed. One that is already open
            // keeps its current row, and the document goes under that row.
            pai->Open();
            if (!pai->Locate(QStringLiteral("T000_MOVIMENTO"), FbValue(Movimento())))
                throw EImportacao(QStringLiteral("O período %1 não tem a linha de %2 a que o registro pertence.")
                                      .arg(Movimento())
                                      .arg(tabela->Relacionada()->Nome));
        }
    }
    if (!ds->Active())
        ds->Open();
    return *ds;
}

void TImportaBlocoColetado::FalhaColetado(const TRegistroColetado &pRegistro, const QString &pMotivo) const
{
    throw EImportacaoRegistro(pRegistro.NumLinha(), IdDe(pRegistro), pMotivo);
}

void TImportaBlocoColetado::GravaDataSet(const TRegistroColetado &pRegistro, const TPassoGravacao &pPasso, TZetReg *pPai)
{
    // A child leaves its rows in place, because releasing belongs to the call that writes the
    // document, once its whole tree is done.
    if (pPai) {
        gravaRegistro(pRegistro, pPasso, pPai);
        return;
    }
    try {
        gravaRegistro(pRegistro, pPasso, nullptr);
    } catch (...) {
        liberaDataSets(true);
        throw;
    }
    liberaDataSets(false);
}

void TImportaBlocoColetado::liberaDataSets(bool pFalhou)
{
    // A stored document's rows are in the database: kept in memory they would grow with the file.
    // A failed one's rows must not stay pending either, or the next save would write them.
    std::vector<TClientDataSet *> emUso;
    // The member list is emptied before anything can throw, so the next document starts with none
    // of these datasets.
    emUso.swap(m_emUso);
    for (TClientDataSet *ds : emUso) {
        try {
            if (!ds->Active())
                continue;
            if (pFalhou) {
                // When a child fails, its parent's row may still be in insertion, waiting for its
                // children. That open row is cancelled before the changes already posted in memory
                // are undone.
                if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)
                    ds->Cancel();
                ds->CancelUpdates();
            }
            // A dataset that still has changes to save keeps its rows; emptying it would lose
            // them.
            if (ds->ChangeCount() == 0)
                ds->EmptyDataSet();
        } catch (const TavirError &) {
            // Releasing after a failure must not hide it.
            if (!pFalhou)
                throw;
        }
    }
}

// Writes one record and calls itself for the children, passing its own object as their owner. That
// object must therefore live until the last child is written.
void TImportaBlocoColetado::gravaRegistro(const TRegistroColetado &pRegistro, const TPassoGravacao &pPasso,
                                          TZetReg *pPai)
{
    std::unique_ptr<TRegistroDeclarado> objeto;
    TClientDataSet *ds = nullptr;
    const auto posta = [&] {
        try {
            ds->Post();
        } catch (const TavirError &e) {
            FalhaColetado(pRegistro, e.message());
        }
    };
    try {
        objeto = MontaRegistro(pRegistro, pPai);
        ds = &DataSetDe(objeto->Classe(), pPai == nullptr);
        // The dataset is noted before Append, so that a failure from there on still gets it
        // cancelled and released.
        if (std::find(m_emUso.begin(), m_emUso.end(), ds) == m_emUso.end())
            m_emUso.push_back(ds);
        ds->Append();
        objeto->ResgataDataSet(*ds);
    } catch (const TavirError &e) {
        FalhaColetado(pRegistro, e.message());
    }
    if (pPasso.postaAntes)
        posta();
    // The children run outside the try blocks, so that a child's failure keeps the child's own
    // line and id instead of being reported again as the parent's.
    for (const TPassoGravacao &filho : pPasso.filhos) {
        const QString id = QString::fromUtf16(filho.id);
        for (const TRegistroColetado *f : FilhosDe(pRegistro, id))
            gravaRegistro(*f, filho, objeto.get());
    }
    if (!pPasso.postaAntes)
        posta();
    // Saving waits until the document and its descendants have been posted. Children never save by
    // themselves.
    if (!pPai)
        salvaDocumento(pRegistro, *ds);
}

void TImportaBlocoColetado::salvaDocumento(const TRegistroColetado &pRegistro, TClientDataSet &pDataSet)
{
    // A document's table of its own is written when its row is posted; one that hangs under the
    // identification's row is written here with its children, in the open transaction.
    TDM &dm = *DataModule();
    TTabela *tabela = dm.tabelaDoDataSet(pDataSet);
    if (!tabela || !tabela->Relacionada())
        return;
    std::vector<TDataSet *> arvore;
    dm.ListarDataSetsTabela(arvore, tabela);
    // Saving is skipped when no open dataset of the table's tree has changes.
    bool pendente = false;
    for (const TDataSet *ds : arvore) {
        const auto *cds = dynamic_cast<const TClientDataSet *>(ds);
        pendente = pendente || (cds && cds->Active() && cds->ChangeCount() > 0);
    }
    if (!pendente)
        return;
    // Cleared first so that a message left by an earlier document is not reported for this one.
    // After a failure the database's message is preferred, and the exception's is used when that
    // one is blank.
    dm.UpdateErrorRecord().Clear();
    try {
        dm.GravarDataSetsTabela(tabela);
    } catch (const TavirError &e) {
        const QString &banco = dm.UpdateErrorRecord().MessageError;
        FalhaColetado(pRegistro, banco.trimmed().isEmpty() ? e.message() : banco);
    }
}

// Documents go out in file order, each released before the next. The first failure leaves the loop
// and the later ones are not written.
void TImportaBlocoColetado::GravaDocumentos(const TPassoGravacao &pPasso)
{
    for (const auto &documento : Documentos(QString::fromUtf16(pPasso.id)))
        GravaDataSet(*documento, pPasso, nullptr);
}

} // namespace tavir
