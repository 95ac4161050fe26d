#include "shell/catalogo_formularios.h"

#include "forms/framework/colecao_forms.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "shell/catalogo_formularios_dados.h"

#include <map>

namespace tavir {

namespace {

TPerfisContribuinte perfisDe(const char *pTexto)
{
    static const std::map<QString, TPerfilContribuinte> kDuplos = {
        {QStringLiteral("1e"), TPerfilContribuinte::pc1aV_Ent}, {QStringLiteral("1s"), TPerfilContribuinte::pc1aV_Sai},
        {QStringLiteral("ce"), TPerfilContribuinte::pcCap_Ent}, {QStringLiteral("cs"), TPerfilContribuinte::pcCap_Sai},
        {QStringLiteral("ie"), TPerfilContribuinte::pcImg_Ent}, {QStringLiteral("is"), TPerfilContribuinte::pcImg_Sai},
        {QStringLiteral("2e"), TPerfilContribuinte::pc2aV_Ent}, {QStringLiteral("2s"), TPerfilContribuinte::pc2aV_Sai}};
    TPerfisContribuinte p;
    const QString t = QString::fromLatin1(pTexto);
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (i + 1 < t.size() && kDuplos.count(t.mid(i, 2))) {
            p.inclui(kDuplos.at(t.mid(i, 2)));
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case u'A': p.inclui(TPerfilContribuinte::pcAll); break;
        case u'I': p.inclui(TPerfilContribuinte::pcICMS_Integral); break;
        case u'M': p.inclui(TPerfilContribuinte::pcICMS_Intermediario); break;
        case u'S': p.inclui(TPerfilContribuinte::pcSN); break;
        case u'V': p.inclui(TPerfilContribuinte::pcISS); break;
        default: break;
        }
    }
    return p;
}

QString idTexto(double pId) { return QString::number(pId, 'g', 10); }

} // namespace

void registraCatalogo(TColecaoForms &pColecao, const TContextoZET *pContexto)
{
    using namespace catalogo;
    // Duplicated ids: the k-th filter or parent line of an id belongs to its k-th registration.
    std::map<double, int> registradas, filtrosUsados, paisUsados;
    const auto nEsimo = [](const auto &pTabela, double pId, int pN) -> decltype(&pTabela[0]) {
        int k = 0;
        for (const auto &l : pTabela)
            if (l.id == pId && k++ == pN)
                return &l;
        return nullptr;
    };
    const auto ocorrencia = [pContexto](const char16_t *pRegistro) -> QString {
        const QString id = QString::fromUtf16(pRegistro);
        if (id.isEmpty())
            return QStringLiteral("1");
        const TRegistroZET *r = pContexto ? pContexto->Registros().getByIdRegistro(id) : nullptr;
        return r ? QString(r->Ocorrencia()) : QString();
    };
    for (const Linha &l : kLinhas) {
        const int vez = registradas[l.id]++;
        auto e = std::make_unique<TConfigForm>(&pColecao, l.id);
        e->TituloForm = QString::fromUtf16(l.titulo);
        e->FormClass = QString::fromUtf16(l.classe);
        const QString registros = QString::fromUtf16(l.registros);
        if (registros != QLatin1String("-"))
            e->TiposRegistro = registros.split(QLatin1Char(','));
        const QString flags = QString::fromLatin1(l.flags);
        e->NomeCDS = QString::fromUtf16(l.cds);
        e->EstadoCDS = l.estado;
        e->EhFormMenu = flags.contains(QLatin1Char('M'));
        e->EhFormFilho = flags.contains(QLatin1Char('F'));
        e->MostrarObs = flags.contains(QLatin1Char('O'));
        e->ExigeMovimentoAberto = !flags.contains(QLatin1Char('N'));
        e->ExigeMovimentoDesbloqueado = flags.contains(QLatin1Char('B'));
        e->CriticaMovimentoBloqueado = !flags.contains(QLatin1Char('W'));
        e->ExecCalculosAutomaticosAntesAbrir = flags.contains(QLatin1Char('C'));
        e->ExecutarLocate = flags.contains(QLatin1Char('L'));
        e->ControlaFiltrosMemData = !flags.contains(QLatin1Char('R'));
        e->TemFiltro = flags.contains(QLatin1Char('T'));
        const bool perfilDoLeiaute = qstrcmp(l.perfis, "rec") == 0;
        // Replaced by the add handler from the layout; open to every profile when the layout lacks the record.
        e->Perfil = perfilDoLeiaute ? TPerfisContribuinte{TPerfilContribuinte::pcAll} : perfisDe(l.perfis);
        e->EhEntradaOuSaida = l.io == 'e' ? TEntradaSaida::esEntrada : l.io == 's' ? TEntradaSaida::esSaida : TEntradaSaida::esAmbos;
        if (const Filtro *f = nEsimo(catalogo::kFiltros, l.id, filtrosUsados[l.id]))
            e->Filtros = QString::fromUtf16(f->texto), ++filtrosUsados[l.id];
        if (const Pai *p = nEsimo(kPais, l.id, paisUsados[l.id])) {
            e->NomeCDSPai = QString::fromUtf16(p->cds);
            e->CamposRelacao = QString::fromUtf16(p->campos).split(QLatin1Char(';'));
            ++paisUsados[l.id];
        }
        if (vez == 0)
            for (const Aba &a : kAbas) {
                if (a.pai != l.id)
                    continue;
                if (e->QtdFilhos == 0)
                    e->PrepareFilhos(a.qtd);
                if (a.posicao == 0)
                    continue;
                TConfigFilhos &t = e->Filhos[static_cast<size_t>(a.posicao - 1)];
                t.Sequencial = a.sequencial;
                t.NumeroFormFilho = a.filho;
                t.NomeCdsFilho = QString::fromUtf16(a.cds);
                t.TituloAba = QString::fromUtf16(a.titulo);
                t.Cardinalidade = ocorrencia(a.registroOcorrencia);
            }
        for (const Acao &a : kAcoes)
            if (a.id == l.id && vez == 0)
                e->ItensChamadas.append(QString::fromUtf16(a.nome));
        // A first record the layout lacks is kept from the add handler, which would stop the
        // registration; the entry keeps what it registers.
        QStringList guardados;
        if (!e->TiposRegistro.isEmpty() && pContexto
            && !pContexto->Registros().getByIdRegistro(e->TiposRegistro.front()))
            guardados.swap(e->TiposRegistro);
        TConfigForm &r = pColecao.AdicionarForm(std::move(e));
        if (!guardados.isEmpty())
            r.TiposRegistro = guardados;
        const QString obrigatoriedades = QString::fromUtf16(l.obrigatoriedades);
        if (obrigatoriedades == QLatin1String("-"))
            r.Obrigatoriedades.clear();
        else if (obrigatoriedades != QLatin1String("rec"))
            r.Obrigatoriedades = obrigatoriedades;
    }
}

QStringList despejoCatalogo(const TColecaoForms &pColecao)
{
    QStringList out;
    for (const auto &e : pColecao.Entradas())
        out.append(QStringLiteral("%1|\"%2\"|%3|%4|%5")
                       .arg(idTexto(e->IDFormulario), e->TituloForm,
                            e->TiposRegistro.isEmpty() ? QStringLiteral("-") : e->TiposRegistro.join(QLatin1Char(',')),
                            e->Obrigatoriedades.isEmpty() ? QStringLiteral("-") : e->Obrigatoriedades, e->NomeCDSPai));
    return out;
}

} // namespace tavir

#include "forms/entry/forms_lancamento.h"
#include "forms/entry/forms_registros.h"
#include "forms/entry/frm_mascara.h"
#include "forms/entry/frm_cfop_diario.h"
#include "forms/entry/frm_gief.h"
#include "forms/entry/frm_lancamentos_stda.h"
#include "forms/entry/frm_totalizacoes.h"
#include "maintenance/ui/frm_copia_seguranca.h"
#include "maintenance/ui/frm_migracao_zet.h"
#include "maintenance/ui/frm_restaura_copia_seguranca.h"
#include "generation/ui/frm_gerar_arq_txt.h"
#include "periods/ui/frm_atualizar_movimento.h"
#include "periods/ui/frm_contribuinte.h"
#include "periods/ui/frm_identificacao.h"
#include "periods/ui/frm_movimento.h"
#include "periods/ui/frm_registros_periodo.h"
#include "documents/ui/frm_giaf_cons_doc_pendentes.h"
#include "documents/ui/frm_giaf_excluir_doc_pendentes.h"
#include "documents/ui/frm_giaf_import_ajuste.h"
#include "documents/ui/frm_ler_arquivo_nfe.h"
#include "documents/ui/frm_lanc_nf_giaf.h"
#include "reading/ui/frm_extrair_arquivo_texto.h"
#include "reading/ui/frm_importa_bloco_c.h"
#include "reading/ui/frm_ler_arquivo_tavir.h"
#include "reading/ui/frm_validar_arquivo.h"
#include "reports/apuracao/ui/rpt_giam.h"
#include "reports/apuracao/ui/rpt_ipi_livro_apuracao.h"
#include "reports/apuracao/ui/rpt_livro_apuracao.h"
#include "reports/apuracao/ui/rpt_mapa_resumo.h"
#include "reports/books/ui/rpt_livro_entrada.h"
#include "reports/books/ui/rpt_livro_observacao.h"
#include "reports/books/ui/rpt_livro_inventario.h"
#include "reports/books/ui/rpt_livro_saida.h"
#include "reports/books/ui/rpt_livro_combustiveis.h"
#include "reports/books/ui/rpt_registro_impressao.h"
#include "reports/books/ui/rpt_registro_veiculos.h"
#include "reports/books/ui/rpt_termo_apresentacao.h"
#include "shell/frm_faq.h"
#include "shell/menus.h"
#include "webservices/ui/frm_assinatura.h"
#include "webservices/ui/frm_gerar_gnre.h"
#include "webservices/ui/frm_transmissao.h"
#include "database/datamodules/dm_consultas_pesquisa.h"

namespace tavir {

namespace {

//! A form over the open period's data module and the program's query module, or one of the
//! form's own when the program has none; null without a data module.
template <class TForm>
QWidget *criaComConsultas(TConfigForm &pEntrada)
{
    TColecaoForms *colecao = pEntrada.ColecaoForms();
    TDM *dm = colecao ? colecao->GetDM() : nullptr;
    if (!dm)
        return nullptr;
    std::unique_ptr<TDMConsultasPesquisa> proprias;
    if (!DMConsultasPesquisa)
        proprias = std::make_unique<TDMConsultasPesquisa>(*dm);
    auto *f = new TForm(*dm, proprias ? *proprias : *DMConsultasPesquisa);
    f->adotaConsultas(std::move(proprias));
    return f;
}

} // namespace

void registraClassesForms(TColecaoForms &pColecao)
{
    registraMenus(pColecao);
    registraMapasResumo(pColecao);
    pColecao.registraClasse(QStringLiteral("TfrmFaq"), [](TConfigForm &) -> QWidget * { return new TfrmFaq; });
    pColecao.registraClasse(QStringLiteral("TfrmMascara"), [](TConfigForm &) -> QWidget * { return new TfrmMascara; });
    pColecao.registraClasse(QStringLiteral("TfrmContribuinte"), [](TConfigForm &pEntrada) -> QWidget * {
        TColecaoForms *colecao = pEntrada.ColecaoForms();
        TDM *dm = colecao ? colecao->GetDM() : nullptr;
        return dm ? new TfrmContribuinte(*dm, colecao->DMFiltro()) : nullptr;
    });
    // Entry 19: the open period's identification; entry 263: the carry-over of registries.
    pColecao.registraClasse(QStringLiteral("TfrmIdentificacao"), [](TConfigForm &pEntrada) -> QWidget * {
        TColecaoForms *colecao = pEntrada.ColecaoForms();
        TDM *dm = colecao ? colecao->GetDM() : nullptr;
        return dm ? new TfrmIdentificacao(*dm, colecao->DMFiltro()) : nullptr;
    });
    pColecao.registraClasse(QStringLiteral("TfrmAtualizarMovimento"), [](TConfigForm &pEntrada) -> QWidget * {
        TColecaoForms *colecao = pEntrada.ColecaoForms();
        TDM *dm = colecao ? colecao->GetDM() : nullptr;
        return dm ? new TfrmAtualizarMovimento(*dm) : nullptr;
    });
    pColecao.registraClasse(QStringLiteral("TfrmMovimento"), [](TConfigForm &) -> QWidget * { return new TfrmMovimento; });
    // The registries of the open period: natures, accountant, centralised bookkeeping, benefits,
    // items with their previous codes and components, participants.
    registraFormsRegistrosPeriodo(pColecao);
    // Entries 34, 166, 169, 170, 171, 40 and 183 with their partial values, and 23: the fiscal
    // notes of the ledgers and the observations.
    registraFormsLancamento(pColecao);
    // Entries 292 and 294 to 299 with their partial values and incentivised items: the GIAF notes.
    registraFormsGIAF(pColecao);
    // Entries 109 and 110 with their instalments (titles payable and receivable), 107 (the
    // closing term), 24 (the chart of accounts), 26 (the standard histories), 202 (vehicle
    // movements), 23.02 to 23.04 (an observation's documents) and 1.02 (the accountant).
    registraFormsRegistros(pColecao);
    // Entries 53, 63, 55, 57, 58, 87 and 83: what the apurações were computed from.
    registraFormsTotalizacao(pColecao);
    // Entry 212: the daily preponderant CFOPs.
    registraFormCFOPDiario(pColecao);
    // Entries 65 to 100 of the GIEF tables.
    registraFormsGIEF(pColecao);
    // Entry 303: the DeSTDA declaration.
    registraFormLancamentosSTDA(pColecao);
    // Entries 14 (import) and 16 (validate).
    pColecao.registraClasse(QStringLiteral("TFrmValidarArquivo"), [](TConfigForm &) -> QWidget * { return new TFrmValidarArquivo; });
    // Entries 268, 235, 275 and 287: documents added to the open period.
    pColecao.registraClasse(QStringLiteral("TFrmImportaBlocoC"), [](TConfigForm &pEntrada) -> QWidget * {
        TColecaoForms *colecao = pEntrada.ColecaoForms();
        TDM *dm = colecao ? colecao->GetDM() : nullptr;
        return dm ? new TFrmImportaBlocoC(*dm, int(pEntrada.IDFormulario)) : nullptr;
    });
    // Entry 291: the record files of the earlier system's media archives.
    pColecao.registraClasse(QStringLiteral("TFrmExtrairArquivoTexto"), [](TConfigForm &) -> QWidget * { return new TFrmExtrairArquivoTexto; });
    // Entry 274: delivered capsules read back.
    pColecao.registraClasse(QStringLiteral("TFrmLerArquivoTAVIR"), [](TConfigForm &) -> QWidget * { return new TFrmLerArquivoTAVIR; });
    pColecao.registraClasse(QStringLiteral("TFrmLerArquivoNFe"), [](TConfigForm &) -> QWidget * { return new TFrmLerArquivoNFe; });
    // Entries 270 to 273 and 265: the incentivised items of the pending documents; 302: the
    // inconsistent ones.
    pColecao.registraClasse(QStringLiteral("TfrmGIAFImportAJuste"), [](TConfigForm &) -> QWidget * { return new TfrmGIAFImportAJuste; });
    pColecao.registraClasse(QStringLiteral("TfrmItensInconsistentes"), [](TConfigForm &) -> QWidget * { return new TfrmItensInconsistentes; });
    // Entry 269: the pending documents of the open period; 286: their deletion.
    pColecao.registraClasse(QStringLiteral("TfrmGIAFConsDocPendentes"), [](TConfigForm &) -> QWidget * { return new TfrmGIAFConsDocPendentes; });
    pColecao.registraClasse(QStringLiteral("TFrmGIAFExcluirDocPendentes"), [](TConfigForm &pEntrada) -> QWidget * {
        TColecaoForms *colecao = pEntrada.ColecaoForms();
        TDM *dm = colecao ? colecao->GetDM() : nullptr;
        return dm ? new TFrmGIAFExcluirDocPendentes(*dm) : nullptr;
    });
    // Entry 17: the conclusion of the open period.
    pColecao.registraClasse(QStringLiteral("TFrmAssinatura"), criaComConsultas<TFrmAssinatura>);
    pColecao.registraClasse(QStringLiteral("TFrmCopiaSeguranca"), [](TConfigForm &) -> QWidget * { return new TFrmCopiaSeguranca; });
    pColecao.registraClasse(QStringLiteral("TFrmRestauraCopiaSeguranca"), [](TConfigForm &) -> QWidget * { return new TFrmRestauraCopiaSeguranca; });
    pColecao.registraClasse(QStringLiteral("TfrmMigracaoZET"), [](TConfigForm &) -> QWidget * { return new TfrmMigracaoZET; });
    // Entry 18: the delivery of the open period.
    pColecao.registraClasse(QStringLiteral("TFrmTransmissao"), criaComConsultas<TFrmTransmissao>);
    // Entry 254: the GNRE guides of the open period.
    pColecao.registraClasse(QStringLiteral("TFrmGerarGNRE"), criaComConsultas<TFrmGerarGNRE>);
    // Entry 125: the export of the open period.
    pColecao.registraClasse(QStringLiteral("TFrmGerarArqTXT"), [](TConfigForm &) -> QWidget * { return new TFrmGerarArqTXT; });
    // Entry 114: the book of entries.
    registraLivrosEntrada(pColecao);
    // Entry 115: the inventory book.
    registraLivrosInventario(pColecao);
    // Entry 116: the book of exits.
    registraLivrosSaida(pColecao);
    // Entry 122: the book of observations.
    registraLivrosObservacao(pColecao);
    // Entry 88: the register of printing of fiscal documents.
    registraRegistroImpressao(pColecao);
    // Entry 118: the vehicle register.
    registraRegistroVeiculos(pColecao);
    // Entry 117: the fuel movement book.
    registraLivroCombustiveis(pColecao);
    // Entry 112: the ICMS apuração book.
    registraLivro<TrptLivroApuracao>(pColecao, QStringLiteral("TrptLivroApuracao"));
    // Entries 89, 123 and 203: the term of presentation.
    registraTermoApresentacao(pColecao);
    // Entry 113: the IPI apuração book.
    registraLivroApuracaoIPI(pColecao);
    // Entry 121: the state's monthly form.
    registraGuiaGiam(pColecao);
}

} // namespace tavir
