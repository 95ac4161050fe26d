/*
 * Edits the three settings of the running program in one modal dialog, which is built on first use
 * and then kept. Showing it loads the settings into the boxes through showEvent and FormShow; the
 * apply button writes the boxes back, sets fAplicouAlteracoes and closes. ShowConfiguracoes then
 * reads that flag, so leaving the window in another way reports false. Rows of the list and
 * entries of kPerfis are matched by index alone.
 */
#include "forms/framework/frm_configuracao_ambiente.h"

#include "util/configuracao_ambiente.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavir {

namespace {

// The profile letters of the list, in order.
constexpr struct
{
    // The letter is what the stored profile text holds, the other member is the caption of the
    // row.
    char16_t letra;
    const char16_t *texto;
} kPerfis[] = {
    {u'A', u"ICMS +"},
    {u'B', u"ICMS -"},
    {u'C', u"Simples Nacional"},
    {u'D', u"ISS"},
    {u'E', u"Inventário"},
    {u'F', u"Prumo: Ent. Primeira Via"},
};

} // namespace

TfrmConfiguracaoAmbiente::TfrmConfiguracaoAmbiente(QWidget *pPai) : QDialog(pPai)
{
    setObjectName(QStringLiteral("frmConfiguracaoAmbiente"));
    setWindowTitle(QStringLiteral("Configuração do ambiente"));
    auto *manutencoes = new QGroupBox(QStringLiteral("Ambiente de Validação das manutenções"), this);
    edtExecutarRegrasValidacao = new QCheckBox(QStringLiteral("Executar Regras de Validação"), manutencoes);
    (new QVBoxLayout(manutencoes))->addWidget(edtExecutarRegrasValidacao);

    auto *arquivos = new QGroupBox(QStringLiteral("Ambiente de validação/importação de arquivos"), this);
    edtPerfilNovoContribuinte = new QListWidget(arquivos);
    for (const auto &p : kPerfis) {
        auto *item = new QListWidgetItem(QString::fromUtf16(p.texto), edtPerfilNovoContribuinte);
        // These flags replace the defaults, so a row can be ticked but not selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    edtIgnorarPerfilBaseLocal = new QCheckBox(QStringLiteral("Ignorar perfil da base local"), arquivos);
    auto *layoutArquivos = new QVBoxLayout(arquivos);
    layoutArquivos->addWidget(new QLabel(QStringLiteral("Perfil do contribuinte"), arquivos));
    layoutArquivos->addWidget(edtPerfilNovoContribuinte);
    layoutArquivos->addWidget(edtIgnorarPerfilBaseLocal);

    btnAplicar = new QPushButton(QStringLiteral("Aplicar"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(manutencoes);
    layout->addWidget(arquivos);
    layout->addWidget(btnAplicar, 0, Qt::AlignRight);
    connect(btnAplicar, &QPushButton::clicked, this, [this] { btnAplicarClick(); });
}

TfrmConfiguracaoAmbiente &TfrmConfiguracaoAmbiente::Instancia()
{
    // Owned by the application: destroyed with it, made again should a later one ask.
    static QPointer<TfrmConfiguracaoAmbiente> janela;
    // QPointer turns null by itself when the dialog is destroyed, so a dead window is never
    // returned.
    if (!janela) {
        janela = new TfrmConfiguracaoAmbiente;
        // With the dialog as context object, the connection goes away if the dialog is destroyed
        // first.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QObject::destroyed, janela, [] { delete janela.data(); });
    }
    return *janela;
}

bool TfrmConfiguracaoAmbiente::ShowConfiguracoes()
{
    TfrmConfiguracaoAmbiente &janela = Instancia();
    // The result of exec is not needed: FormShow cleared the flag on showing, so what it holds now
    // belongs to this run.
    janela.exec();
    return janela.AplicouAlteracoes();
}

bool TfrmConfiguracaoAmbiente::ExecutarRegrasValidacao() { return ambiente::ExecutarRegrasValidacao(); }
bool TfrmConfiguracaoAmbiente::IgnorarPerfilBaseLocal() { return ambiente::IgnorarPerfilBaseLocal(); }
QString TfrmConfiguracaoAmbiente::PerfilContribuinte() { return ambiente::PerfilContribuinte(); }

void TfrmConfiguracaoAmbiente::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for instance on restoring the window;
    // loading again then would lose ticks not yet applied.
    if (!e->spontaneous())
        FormShow();
}

void TfrmConfiguracaoAmbiente::FormShow()
{
    edtExecutarRegrasValidacao->setChecked(ambiente::ExecutarRegrasValidacao());
    edtIgnorarPerfilBaseLocal->setChecked(ambiente::IgnorarPerfilBaseLocal());
    const QString perfil = ambiente::PerfilContribuinte();
    // A profile "AC" ticks rows 0 and 2 and clears the others; the match is case sensitive.
    for (int i = 0; i < edtPerfilNovoContribuinte->count(); ++i)
        edtPerfilNovoContribuinte->item(i)->setCheckState(perfil.contains(QChar(kPerfis[i].letra)) ? Qt::Checked : Qt::Unchecked);
    fAplicouAlteracoes = false;
}

void TfrmConfiguracaoAmbiente::btnAplicarClick()
{
    ambiente::setExecutarRegrasValidacao(edtExecutarRegrasValidacao->isChecked());
    ambiente::setIgnorarPerfilBaseLocal(edtIgnorarPerfilBaseLocal->isChecked());
    QString perfil;
    // Ticks on rows 0, 2 and 5 give "ACF"; with no tick the profile is stored empty.
    for (int i = 0; i < edtPerfilNovoContribuinte->count(); ++i)
        if (edtPerfilNovoContribuinte->item(i)->checkState() == Qt::Checked)
            perfil += QChar(kPerfis[i].letra);
    ambiente::setPerfilContribuinte(perfil);
    fAplicouAlteracoes = true;
    accept();
}

} // namespace tavir
