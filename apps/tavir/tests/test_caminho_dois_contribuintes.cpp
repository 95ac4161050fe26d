// Two taxpayers of different states in one data folder, through the real main window over a fresh
// data folder and the build's installation folder: a taxpayer of MG that is a tax substitute in SP
// and a taxpayer of SP whose amounts are all 0,00, each with one period imported through
// "Importar arquivo" from a DeSTDA file of the public layout written here as an ERP writes it.
// The SP substitution amount of each period is typed on "Editar" -> "DeSTDA" in turn (and again
// after the other period was opened); the identification of the MG period is opened and then a
// change of the SP taxpayer is confirmed in the register; both periods are exported through
// "Complementos" -> "Exportar arquivo texto". Each period's rows, each export and a fresh import of
// each export by the installed program hold that period's own values only. Then "Gerar Documento"
// of each period, signed in KELDOR's own window with a PKCS#12 of the taxpayers' responsible person
// made for the run: each capsule carries its own period's amounts and never the other's. The
// program runs over the road's copy of the installation (its signer, the test PKI's root, an
// application certificate of the run, both states at the loopback server). Under a virtual X server with its window manager, a picture of every step in TAVIR_CAPTURAS
// (dois_NN_*.png).

#include "apps/tavir/tests/caminho_teste.h"
#include "apps/tavir/tests/consulta_banco_teste.h"
#include "apps/tavir/tests/keldor_caminho_teste.h"
#include "apps/tavir/tests/programa_instalado.h"
#include "database/datamodules/dm.h"
#include "forms/entry/frm_lancamentos_stda.h"
#include "forms/framework/msg_espera.h"
#include "generation/contexto_validacao.h"
#include "generation/ui/frm_gerar_arq_txt.h"
#include "maintenance/copia_seguranca.h"
#include "periods/ui/frm_contribuinte.h"
#include "periods/ui/frm_identificacao.h"
#include "periods/ui/frm_movimento.h"
#include "platform/paths/app_paths.h"
#include "platform/ui/editores_dados.h"
#include "platform/ui/ribbon.h"
#include "reading/ui/frm_validar_arquivo.h"
#include "rules/inscricao_estadual.h"
#include "shell/frm_principal.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"
#include "webservices/ui/frm_assinatura.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QRegularExpression>
#include <QTableView>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>

namespace tavir::test {
namespace {

using namespace caminho;

QString linha(const QStringList &pCampos) { return QLatin1Char('|') + pCampos.join(QLatin1Char('|')) + QLatin1Char('|'); }

struct Contribuinte
{
    QString nome, cnpj, uf, ie, municipio, cep;
    //! The substitute registrations (state, registration).
    std::vector<std::pair<QString, QString>> substitutas;
    //! VL_TOT_DEC_ST of kind 0 of each state of its G625 lines; every other amount 0,00.
    std::map<QString, QString> valores;
};

//! A DeSTDA file of May 2024 in the public layout: block 0, block G with G620 and a G625 line of
//! each kind for its own state and each substitute state, and block 9 counted.
QByteArray arquivoDeSTDA(const Contribuinte &c)
{
    QStringList l;
    l << linha({s("0000"), s("LFPD"), s("01052024"), s("31052024"), c.nome, c.cnpj, c.uf, c.ie, c.municipio, {}, {}, {}, s("2000"), s("0"),
                s("30"), s("Brasil"), {}, {}, {}, {}});
    l << linha({s("0001"), s("0")});
    for (const auto &[uf, ie] : c.substitutas)
        l << linha({s("0002"), uf, ie});
    l << linha({s("0005"), s("MARIA DA SILVA"), s("205"), s("52998224725"), c.cep, s("RUA DAS FLORES"), s("100"), {}, s("CENTRO"), {}, {},
                s("3133334444"), {}, s("maria@exemplo.com.br")});
    l << linha({s("0030"), s("1"), s("7"), s("9"), s("0"), {}, {}, {}, {}, {}, {}, {}, {}, {}, s("1"), {}, {}, {}});
    l << linha({s("0100"), s("JOAO CONTADOR"), s("900"), {}, s("52998224725"), s("SP123456O5"), s("01310100"), s("AV PAULISTA"), s("1000"), {},
                s("BELA VISTA"), s("SP"), s("3550308"), {}, {}, s("1133332222"), {}, {}});
    l << linha({s("0990"), QString::number(l.size() + 1)});
    const qsizetype g = l.size();
    l << linha({s("G001"), s("0")});
    l << linha({s("G020"), s("2"), s("01052024"), s("31052024")});
    QStringList ufs{c.uf};
    for (const auto &[uf, ie] : c.substitutas)
        ufs << uf;
    std::sort(ufs.begin(), ufs.end());
    double total = 0;
    for (const QString &uf : ufs)
        total += c.valores.count(uf) ? QString(c.valores.at(uf)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() : 0;
    const QString totalTexto = QString::number(total, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    l << linha({s("G620"), s("1"), s("0"), total > 0 ? totalTexto : QString(), {}, totalTexto, {}});
    for (const QString &uf : ufs)
        for (const char *tipo : {"0", "1", "2", "3"}) {
            const QString v = QLatin1String(tipo) == QLatin1String("0") && c.valores.count(uf) ? c.valores.at(uf) : QString();
            l << linha({s("G625"), uf, s(tipo), v, {}, v.isEmpty() ? s("0,00") : v});
        }
    l << linha({s("G990"), QString::number(l.size() - g + 1)});
    std::map<QString, int> contagem;
    for (const QString &x : l)
        ++contagem[x.mid(1, 4)];
    for (const char *r : {"9001", "9900", "9990", "9999"})
        contagem[s(r)] = 1;
    QStringList b9{linha({s("9001"), s("0")})};
    for (const auto &[r, n] : contagem)
        b9 << linha({s("9900"), r, QString::number(r == QLatin1String("9900") ? int(contagem.size()) : n)});
    b9 << linha({s("9990"), QString::number(b9.size() + 2)});
    b9 << linha({s("9999"), QString::number(l.size() + b9.size() + 1)});
    return ((l + b9).join(s("\r\n")) + s("\r\n")).toLatin1();
}

//! An SP registration valid under the state's rule other than `outra`.
QString ieSP(const QString &outra)
{
    for (int n = 0; n < 1000; ++n) {
        const QString ie = s("110042490") + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        if (ie != outra && validaInscricaoEstadual(s("SP"), ie))
            return ie;
    }
    return {};
}

//! The G625 lines of a record file: "UF|kind|VL_TOT_DEC_ST"; and its G620 VL_TOT_ST_DEC.
QStringList linhasG625(const QList<QStringList> &pLinhas)
{
    QStringList out;
    for (const QStringList &x : pLinhas)
        if (x.value(1) == QLatin1String("G625"))
            out << x.value(2) + QLatin1Char('|') + x.value(3) + QLatin1Char('|') + x.value(6);
    return out;
}

QString totalG620(const QList<QStringList> &pLinhas)
{
    for (const QStringList &x : pLinhas)
        if (x.value(1) == QLatin1String("G620"))
            return x.value(6);
    return {};
}

TEST(DoisContribuintes, CadaPeriodoGuardaSoOsSeusValores)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs under xvfb-run on the X platform, with TAVIR_CAPTURAS set";
    Capturas capturas(QString::fromLocal8Bit(pasta), s("dois"));
    Respondedor respondedor(capturas);
    QTimer::singleShot(400000, [&capturas] {
        QString janelas;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                janelas += QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + w->windowTitle() + QStringLiteral("\" ");
        capturas.tira(QStringLiteral("tempo_esgotado"));
        ADD_FAILURE() << "the road did not end in time; showing: " << janelas.toStdString();
        std::_Exit(2);
    });

    // The two files, as two ERPs write them.
    Contribuinte mg{s("MINEIRA DISTRIBUIDORA LTDA"), s("11444777000161"), s("MG"), s("0623079040081"), s("3106200"), s("30130010"),
                    {}, {{s("SP"), s("300,00")}}};
    Contribuinte sp{s("PAULISTA COMERCIO LTDA"), s("11222333000181"), s("SP"), s("110042490114"), s("3550308"), s("01310100"), {}, {}};
    mg.substitutas = {{s("SP"), ieSP(sp.ie)}};
    ASSERT_FALSE(mg.substitutas[0].second.isEmpty());
    const QString arquivoMG = tempDir() + s("/destda_mg.txt"), arquivoSP = tempDir() + s("/destda_sp.txt");
    for (const auto &[arquivo, c] : {std::pair{arquivoMG, &mg}, std::pair{arquivoSP, &sp}}) {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(arquivoDeSTDA(*c));
    }

    // Both states' services on a loopback server, in the road's copy of the installation; the
    // application certificate's password in the program's secrets; the responsible person's (and
    // accountant's) PKCS#12 in the user's store, as KELDOR's "Importar…" keeps it.
    ServidorWsTeste servidor;
    ASSERT_GT(servidor.porta(), 0);
    const QString instalacao = tempDir() + s("/instalacao");
    QString titular;
    preparaAssinaturaPorArquivo(instalacao, secaoUFNoServidor(s("MG"), servidor.url(s("/ws/MG"))) + secaoUFNoServidor(s("SP"), servidor.url(s("/ws/SP"))),
                                titular);
    ASSERT_FALSE(HasFatalFailure());

    const TPastasPrograma pastas = pastasDoCaminho(instalacao);
    ASSERT_TRUE(QFileInfo(pastas.dados).isDir() && QFileInfo(pastas.pastaTrava).isDir());
    const QString banco = pastas.dados + s("/TAVIR.fdb");
    respondedor.regras.push_back({s("Deseja verificar se tem atualização"), false});

    TContextoValidacao::registraNoModulo([](const QString &texto) { TfrmMsgEsperaContextoValidacao::ShowMsgEspera(texto); },
                                         [] { TfrmMsgEsperaContextoValidacao::HideMsgEspera(); });
    ProgramaIniciado programa(pastas);
    TDM &dm = programa.dm;
    ASSERT_TRUE(programa.criaModulos()) << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(programa.mostraJanela(true));
    TFrmPrincipal &principal = *programa.principal;
    QTest::qWait(500);
    capturas.tira(s("janela_principal"));

    // 1. Both files through "Importar arquivo": a new taxpayer and period each.
    const auto importa = [&](const QString &arquivo) {
        TResultadoImportacaoArquivo importacao;
        quandoAbrir<TFrmValidarArquivo>([&](TFrmValidarArquivo &f) {
            digita(f.edtArquivo, arquivo);
            QTest::keyClick(f.edtArquivo, Qt::Key_Return);
            clica(f.NavItemValidar);
            importacao = f.UltimoResultado();
            capturas.tira(s("importacao_concluida"));
            if (f.isVisible())
                clica(f.NavItemFechar);
        });
        abreAba(principal, s("Iniciar"));
        QTest::mouseClick(principal.botao(s("btnImportarArquivos")), Qt::LeftButton);
        EXPECT_TRUE(importacao.Importado) << arquivo.toStdString() << ": " << importacao.Erro.toStdString()
                                          << importacao.Criticas.mid(0, 5).join(QLatin1Char('\n')).toStdString()
                                          << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
        return importacao.Movimento;
    };
    const int mMG = importa(arquivoMG);
    const int mSP = importa(arquivoSP);
    ASSERT_GT(mMG, 0);
    ASSERT_GT(mSP, 0);
    ASSERT_NE(mMG, mSP);
    const auto valorST = [&](int m) {
        return consulta(banco, QStringLiteral("select T545_VL_TOT_DEC_ST from T545_GIEFSTDASTUF where T000_MOVIMENTO = %1 and T545_UF = 'SP' "
                                              "and T545_IND_TP_ST = 0")
                                   .arg(m));
    };
    ASSERT_EQ(valorST(mMG).size(), 1);
    ASSERT_EQ(valorST(mSP).size(), 1);
    EXPECT_DOUBLE_EQ(valorST(mMG)[0].toDouble(), 300.0);
    EXPECT_DOUBLE_EQ(valorST(mSP)[0].toDouble(), 0.0);

    const auto abre = [&](int m) {
        quandoAbrir<TfrmMovimento>([&](TfrmMovimento &f) {
            if (f.localizaPeriodo(m))
                clica(f.NavItemAbrirMovimento);
            if (f.isVisible())
                f.close();
        });
        abreAba(principal, s("Iniciar"));
        QTest::mouseClick(principal.botao(s("btnAbrirFecharArquivo")), Qt::LeftButton);
        QTest::qWait(300);
        EXPECT_EQ(dm.MovimentoAberto(), m);
    };

    // "Editar" -> "DeSTDA" of the open period: the SP row's kind-0 amount as the screen shows it,
    // then the new amount typed into its cell and confirmed.
    const auto digitaSP = [&](const QString &valor, const char *foto) {
        QString mostrado;
        bool gravado = false;
        quandoAbrir<TfrmLancamentosSTDA>([&](TfrmLancamentosSTDA &f) {
            QTableView &g = *f.dbgSTSubstitutoTributario;
            QAbstractItemModel &mod = *g.model();
            int linhaSP = -1;
            for (int i = 0; i < mod.rowCount(); ++i)
                if (mod.index(i, f.colunaUF()).data().toString() == QLatin1String("SP"))
                    linhaSP = i;
            if (linhaSP >= 0)
                mostrado = mod.index(linhaSP, f.colunaValor(0)).data().toString();
            capturas.tira(QString::fromLatin1(foto) + s("_lida"));
            clica(f.NavItemAlterar);
            if (linhaSP >= 0) {
                const QModelIndex celula = mod.index(linhaSP, f.colunaValor(0));
                g.scrollTo(celula);
                QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(celula).center());
                QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(celula).center());
                QTest::qWait(100);
                if (auto *editor = g.findChild<QLineEdit *>(); editor && editor->isVisible()) {
                    editor->selectAll();
                    teclas(editor, valor);
                    QTest::keyClick(editor, Qt::Key_Tab);
                }
            }
            capturas.tira(QString::fromLatin1(foto) + s("_digitada"));
            clica(f.NavItemConfirmar);
            QTest::qWait(200);
            gravado = f.DataSetEditado() && f.DataSetEditado()->State() == TDataSetState::dsBrowse;
            if (!gravado)
                f.NavItemCancelarClick();
            clica(f.NavItemFechar);
            if (f.isVisible())
                f.close();
        });
        abreAba(principal, s("Editar"));
        QTest::mouseClick(principal.botao(s("btnSTDA")), Qt::LeftButton);
        EXPECT_TRUE(gravado) << foto << ": " << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
        return mostrado;
    };

    // 2. The MG period: its own 300,00 shown, 4.500,00 typed. The SP period: its own 0,00 shown
    // (never the other period's), 250,00 typed. The MG period again: 4.500,00 shown, 4.600,00 typed.
    abre(mMG);
    EXPECT_EQ(digitaSP(s("4500"), "mg"), s("300,00"));
    EXPECT_DOUBLE_EQ(valorST(mMG).value(0).toDouble(), 4500.0);
    EXPECT_DOUBLE_EQ(valorST(mSP).value(0).toDouble(), 0.0) << "the SP period took the MG period's amount";
    abre(mSP);
    EXPECT_EQ(digitaSP(s("250"), "sp"), s("0,00"));
    abre(mMG);
    EXPECT_EQ(digitaSP(s("4600"), "mg_de_novo"), s("4.500,00"));
    EXPECT_DOUBLE_EQ(valorST(mMG).value(0).toDouble(), 4600.0);
    EXPECT_DOUBLE_EQ(valorST(mSP).value(0).toDouble(), 250.0);
    // No other ST amount of either period moved: each holds only its own SP kind-0 amount.
    for (const int m : {mMG, mSP})
        EXPECT_EQ(consulta(banco, QStringLiteral("select T545_UF || '|' || T545_IND_TP_ST from T545_GIEFSTDASTUF where T000_MOVIMENTO = %1 "
                                                 "and coalesce(T545_VL_TOT_DEC_ST, 0) <> 0")
                                      .arg(m)),
                  QStringList{s("SP|0")})
            << "period " << m;

    // 3. "Editar" -> "Identificação do contribuinte" of the MG period, opened and closed; then the
    // register: the SP taxpayer's telephone changed and confirmed.
    abreAba(principal, s("Editar"));
    QTest::mouseClick(principal.botao(s("btnIdentificacao")), Qt::LeftButton);
    QTest::qWait(300);
    const ItemMenu menuIdentificacao = itemDoMenu(principal, 223);
    ASSERT_NE(menuIdentificacao.lista, nullptr);
    quandoAbrir<TfrmIdentificacao>([&](TfrmIdentificacao &f) {
        capturas.tira(s("identificacao_mg"));
        clica(f.NavItemFechar);
        if (f.isVisible())
            f.close();
    });
    menuIdentificacao.clica();
    abreAba(principal, s("Iniciar"));
    QTest::mouseClick(principal.botao(s("btnContribuintes")), Qt::LeftButton);
    const ItemMenu menuContribuintes = itemDoMenu(principal, 1);
    ASSERT_NE(menuContribuintes.lista, nullptr);
    bool confirmou = false, listaAberta = false, listaFechadaEditando = false;
    QString perguntaEsc;
    QStringList criticasCadastro;
    respondedor.caixas.clear();
    quandoAbrir<TfrmContribuinte>([&](TfrmContribuinte &f) {
        // "Consultar", the SP taxpayer's row of the search grid clicked, "Detalhar".
        clica(f.NavItemPesquisar);
        QTest::qWait(200);
        QTableView &g = *f.DbgPesquisa;
        QAbstractItemModel &mod = *g.model();
        for (int i = 0; i < mod.rowCount(); ++i)
            for (int c = 0; c < mod.columnCount(); ++c)
                if (mod.index(i, c).data().toString().remove(QRegularExpression(s("\\D"))) == sp.cnpj) {
                    g.scrollTo(mod.index(i, c));
                    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(mod.index(i, c)).center());
                }
        capturas.tira(s("cadastro_pesquisa"));
        clica(f.NavItemSelecionar);
        QTest::qWait(200);
        EXPECT_EQ(dm.cdsContribuinte.FieldByName(s("CNPJ")).AsString(), sp.cnpj);
        clica(f.NavItemAlterar);
        f.PgcPage->setCurrentWidget(f.TshDados);
        f.edtFONE->selectAll();
        f.edtFONE->clear();
        digita(f.edtFONE, s("1144445555"));
        capturas.tira(s("cadastro_alterado"));
        // The municipality's list opened and closed with Esc: the change is still being edited.
        TDBLookupComboBox *municipio = nullptr;
        for (TDBLookupComboBox *c : f.findChildren<TDBLookupComboBox *>())
            if (c->DataField() == QLatin1String("COD_MUN") && c->Fonte() == &f.DtsGenerico)
                municipio = c;
        ASSERT_NE(municipio, nullptr);
        municipio->setFocus();
        municipio->showPopup();
        QTest::qWait(300);
        listaAberta = QApplication::activePopupWidget() != nullptr;
        capturas.tira(s("cadastro_lista_aberta"));
        QTest::keyClick(municipio->view(), Qt::Key_Escape);
        QTest::qWait(300);
        listaFechadaEditando = QApplication::activePopupWidget() == nullptr && dm.cdsContribuinte.State() == TDataSetState::dsEdit &&
                               f.isVisible() && f.edtFONE->text() == s("1144445555");
        // Esc in the telephone: the register asks before dropping the change; "Sim" confirms it.
        f.edtFONE->setFocus();
        respondedor.caixas.clear();
        QTest::keyClick(f.edtFONE, Qt::Key_Escape);
        QTest::qWait(500);
        perguntaEsc = respondedor.caixas.join(QLatin1Char('\n'));
        if (dm.cdsContribuinte.State() != TDataSetState::dsBrowse)
            clica(f.NavItemConfirmar);
        QTest::qWait(200);
        confirmou = dm.cdsContribuinte.State() == TDataSetState::dsBrowse;
        for (const auto &[campo, mensagem] : f.Criticas())
            criticasCadastro << mensagem;
        capturas.tira(s("cadastro_confirmado"));
        if (!confirmou)
            f.NavItemCancelarClick();
        clica(f.NavItemFechar);
        if (f.isVisible())
            f.close();
    });
    menuContribuintes.clica();
    EXPECT_TRUE(listaAberta);
    EXPECT_TRUE(listaFechadaEditando) << "Esc in the open list closes the list only";
    EXPECT_TRUE(perguntaEsc.contains(s("Existe um registro em estado de Inserção/Edição")) &&
                perguntaEsc.contains(s("Confirma gravação deste registro?")))
        << perguntaEsc.toStdString();
    EXPECT_TRUE(confirmou) << criticasCadastro.join(QLatin1Char('|')).toStdString() << respondedor.caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(consulta(banco, QStringLiteral("select FONE from CONTRIBUINTE where CNPJ = '%1'").arg(sp.cnpj)), QStringList{s("1144445555")});
    EXPECT_DOUBLE_EQ(valorST(mMG).value(0).toDouble(), 4600.0);
    EXPECT_DOUBLE_EQ(valorST(mSP).value(0).toDouble(), 250.0);

    // 4. "Complementos" -> "Exportar arquivo texto" of each period: the taxpayer's file (and the
    // MG taxpayer's SP file) with the period's own amounts.
    const auto exporta = [&](const char *nome, QString *arquivoSubstituta) {
        QString exportado = tempDir() + QStringLiteral("/exportacao_%1/destda.txt").arg(QLatin1String(nome));
        QDir().mkpath(QFileInfo(exportado).absolutePath());
        bool exportou = false;
        QString criticas;
        quandoAbrir<TFrmGerarArqTXT>([&](TFrmGerarArqTXT &f) {
            digita(f.EdtArquivo, exportado);
            clica(f.NavItemExportar);
            exportou = f.fResultadoExportacao;
            exportado = QDir::fromNativeSeparators(f.EdtArquivo->text());
            for (std::size_t i = 0; i < f.lblUF.size(); ++i)
                if (arquivoSubstituta && f.lblUF[i] && f.lblUF[i]->text().startsWith(s("SP")))
                    *arquivoSubstituta = QDir::fromNativeSeparators(f.lblDir[i]->text());
            for (const auto &c : f.dmCriticas())
                criticas += QString::number(c.linha) + QLatin1Char(' ') + c.registro + QLatin1Char('.') + c.campo + QStringLiteral(" [") +
                            c.ConteudoCampo + QStringLiteral("] ") + c.mensagem + QLatin1Char('\n');
            capturas.tira(QStringLiteral("exportacao_%1").arg(QLatin1String(nome)));
            clica(f.NavItemFechar);
            if (f.isVisible())
                f.close();
        });
        abreAba(principal, s("Complementos"));
        QTest::mouseClick(principal.botao(s("btnExportar")), Qt::LeftButton);
        EXPECT_TRUE(exportou) << nome << ": " << criticas.toStdString();
        return exportado;
    };
    QString arquivoMGSubstituta;
    const QString exportadoMG = exporta("mg", &arquivoMGSubstituta);
    abre(mSP);
    const QString exportadoSP = exporta("sp", nullptr);
    const QList<QStringList> linhasMG = registros(exportadoMG), linhasSP = registros(exportadoSP);
    ASSERT_FALSE(linhasMG.isEmpty());
    ASSERT_FALSE(linhasSP.isEmpty());
    EXPECT_EQ(linhasMG[0].value(8), mg.ie);
    EXPECT_EQ(linhasSP[0].value(8), sp.ie);
    EXPECT_EQ(linhasG625(linhasMG), (QStringList{s("MG|0|0,00"), s("MG|1|0,00"), s("MG|2|0,00"), s("MG|3|0,00"), s("SP|0|4600,00"),
                                                 s("SP|1|0,00"), s("SP|2|0,00"), s("SP|3|0,00")}));
    EXPECT_EQ(totalG620(linhasMG), s("4600,00"));
    EXPECT_EQ(linhasG625(linhasSP), (QStringList{s("SP|0|250,00"), s("SP|1|0,00"), s("SP|2|0,00"), s("SP|3|0,00")}));
    EXPECT_EQ(totalG620(linhasSP), s("250,00"));
    if (!arquivoMGSubstituta.isEmpty()) {
        const QList<QStringList> l = registros(arquivoMGSubstituta);
        EXPECT_TRUE(linhasG625(l).contains(s("SP|0|4600,00"))) << linhasG625(l).join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(linhasG625(l).contains(s("SP|0|250,00")));
    } else {
        ADD_FAILURE() << "the export form names the MG taxpayer's SP file";
    }

    // 5. Each export imports again, by the installed program, into a fresh data folder.
    for (const QString &arquivo : {exportadoMG, exportadoSP}) {
        const QString dados = tempDir() + s("/reimportacao_") + QFileInfo(QFileInfo(arquivo).absolutePath()).fileName();
        QDir(dados).removeRecursively();
        QDir().mkpath(dados);
        const Saida r = executaPrograma(s(TAVIR_INSTALACAO) + s("/TAVIR"), {s("--sem-janela"), s("--importar"), arquivo},
                                        ambientePrograma(dados, dados + s("/tmp")));
        EXPECT_EQ(r.codigo, 0) << arquivo.toStdString() << "\n" << r.saida.toStdString() << r.erros.toStdString();
        EXPECT_TRUE(r.saida.contains(s("Processo de importação concluído: movimento"))) << r.saida.toStdString() << r.erros.toStdString();
    }

    // 6. "Encerrar" -> "Gerar Documento" of each period, the SP taxpayer's first (it is open):
    // KELDOR signs with the certificate of the file's responsible person, then each capsule is
    // packed. Each capsule holds its own period's amounts, never the other period's.
    const auto geraDocumento = [&](int m, const char *nome) {
        QString estagios;
        bool abriu = false;
        respondedor.caixas.clear();
        quandoAbrirComEntrada<TFrmAssinatura>([&](TFrmAssinatura &f) {
            abriu = true;
            capturas.tira(QStringLiteral("gerar_%1").arg(QLatin1String(nome)));
            estagios = iniciaComKeldor(f, principal, capturas, QStringLiteral("gerar_%1").arg(QLatin1String(nome)), {"senha-a1", {}, false, 0, {}, {}});
            capturas.tira(QStringLiteral("gerado_%1").arg(QLatin1String(nome)));
            if (f.isVisible())
                f.close();
        });
        ASSERT_TRUE(abreAba(principal, s("Encerrar")));
        ASSERT_TRUE(principal.botao(s("btnConcluir"))->isEnabled());
        QTest::mouseClick(principal.botao(s("btnConcluir")), Qt::LeftButton);
        const QString caixas = respondedor.caixas.join(QLatin1Char('\n'));
        std::cout << "[ conclusão " << nome << " ] " << estagios.toStdString() << caixas.toStdString() << std::endl;
        EXPECT_TRUE(abriu) << nome;
        EXPECT_TRUE(estagios.startsWith(s("Arquivo texto gerado com sucesso\n"))) << nome << ": " << estagios.toStdString() << caixas.toStdString();
        EXPECT_TRUE(estagios.contains(s("Mídia para transmissão gerada com sucesso."))) << nome << ": " << estagios.toStdString();
        EXPECT_TRUE(caixas.contains(s("Processo finalizado!"))) << nome << ": " << caixas.toStdString();
        EXPECT_EQ(consulta(banco, QStringLiteral("select distinct a.NOME_ASSINANTE || '|' || coalesce(a.CPF, '') from ASSINATURA a "
                                                 "join GERACAO g on g.CODIGO_GERACAO = a.CODIGO_GERACAO where g.MOVIMENTO = %1")
                                     .arg(m)),
                  QStringList{titular + s("|52998224725")})
            << nome;
    };
    // The capsules of a period's generation rows (state, capsule).
    const auto capsulas = [&](int m) {
        std::map<QString, QString> r;
        for (const QString &g : consulta(banco, QStringLiteral("select trim(UF) || '|' || LOCAL_GERACAO || '|' || NOME_ARQUIVO from GERACAO "
                                                               "where MOVIMENTO = %1")
                                                    .arg(m)))
            r[g.section(QLatin1Char('|'), 0, 0)] = QDir(g.section(QLatin1Char('|'), 1, 1)).filePath(g.section(QLatin1Char('|'), 2));
        return r;
    };
    // Whether any field of the record text is one of the amounts.
    const auto traz = [](const QList<QStringList> &pLinhas, const QStringList &pValores) {
        QStringList achados;
        for (const QStringList &l : pLinhas)
            for (const QString &campo : l)
                if (pValores.contains(campo))
                    achados << l.join(QLatin1Char('|'));
        return achados;
    };
    geraDocumento(mSP, "sp");
    abre(mMG);
    geraDocumento(mMG, "mg");
    const std::map<QString, QString> capsulasSP = capsulas(mSP), capsulasMG = capsulas(mMG);
    EXPECT_EQ(capsulasSP.size(), 1u);
    ASSERT_EQ(capsulasSP.count(s("SP")), 1u);
    // The MG taxpayer's period makes its own file and its SP file as a substitute there.
    EXPECT_EQ(capsulasMG.size(), 2u);
    ASSERT_EQ(capsulasMG.count(s("MG")), 1u);
    ASSERT_EQ(capsulasMG.count(s("SP")), 1u);
    for (const std::map<QString, QString> *c : {&capsulasSP, &capsulasMG})
        for (const auto &[uf, capsula] : *c) {
            EXPECT_TRUE(capsula.startsWith(pastas.dados + s("/MidiaTAVIR/"))) << capsula.toStdString();
            std::cout << "[ cápsula " << uf.toStdString() << " ] " << capsula.toStdString() << ": "
                      << linhasG625(registrosDaCapsula(capsula)).join(QLatin1Char(' ')).toStdString() << std::endl;
        }
    {
        const QList<QStringList> l = registrosDaCapsula(capsulasSP.at(s("SP")));
        ASSERT_FALSE(l.isEmpty());
        EXPECT_EQ(l[0].value(8), sp.ie);
        EXPECT_EQ(linhasG625(l), (QStringList{s("SP|0|250,00"), s("SP|1|0,00"), s("SP|2|0,00"), s("SP|3|0,00")}));
        EXPECT_EQ(totalG620(l), s("250,00"));
        EXPECT_EQ(traz(l, {s("300,00"), s("4500,00"), s("4600,00")}), QStringList{}) << "the SP taxpayer's capsule took the MG period's amount";
    }
    // Each MG capsule: the period's 4.600,00 of SP, its own file with the MG lines too.
    const QStringList linhasSP4600{s("SP|0|4600,00"), s("SP|1|0,00"), s("SP|2|0,00"), s("SP|3|0,00")};
    for (const auto &[uf, capsula] : capsulasMG) {
        const QList<QStringList> l = registrosDaCapsula(capsula);
        ASSERT_FALSE(l.isEmpty()) << uf.toStdString();
        EXPECT_EQ(l[0].value(8), mg.ie) << uf.toStdString();
        const QStringList esperadas =
            uf == QLatin1String("MG") ? QStringList{s("MG|0|0,00"), s("MG|1|0,00"), s("MG|2|0,00"), s("MG|3|0,00")} + linhasSP4600 : linhasSP4600;
        EXPECT_EQ(linhasG625(l), esperadas) << uf.toStdString();
        EXPECT_EQ(totalG620(l), s("4600,00")) << uf.toStdString();
        EXPECT_EQ(traz(l, {s("250,00")}), QStringList{}) << uf.toStdString() << ": the MG taxpayer's capsule took the SP period's amount";
    }

    // The user leaves.
    respondedor.caixas.clear();
    principal.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !principal.isVisible(); }, 10000));
    TfrmContribuinte::MecanismoIdentificacao() = nullptr;
    TDMCopiaSeguranca::defineInstancia(nullptr);
    std::cout << "[ caixas ] " << respondedor.caixas.join(QLatin1Char('\n')).toStdString() << std::endl;
}

} // namespace
} // namespace tavir::test
