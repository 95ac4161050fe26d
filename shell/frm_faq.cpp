/*
 * Loads an XML file of questions and answers and shows it as a tree of category, question and
 * answer. leDocumento turns the file into nested No elements, carrega walks them into flat rows in
 * mdtXML, and preencheGrade groups those rows again for the grid. Showing the window loads the
 * file and closing it empties the rows; loading appends, so the rows must be empty beforehand.
 * Faults travel as TavirError, which showEvent turns into a message box.
 */
#include "shell/frm_faq.h"

#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "util/file_routines.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <memory>

namespace tavir {

namespace {

// An element of the file with its text and its child elements.
struct No
{
    QString nome;
    QString texto;
    std::vector<std::unique_ptr<No>> filhos;

    const No &filho(const QString &pNome) const
    {
        // The first child of that name wins; a missing one raises, so callers need no null check.
        for (const auto &f : filhos)
            if (f->nome == pNome)
                return *f;
        throw TavirError(QStringLiteral("Erro ao ler arquivo de FAQ."));
    }
    int inteiro(const QString &pNome) const
    {
        bool ok = false;
        // Surrounding blanks and line breaks are accepted: " 12 " gives 12, while an empty text
        // raises.
        const int v = filho(pNome).texto.trimmed().toInt(&ok);
        if (!ok)
            throw TavirError(QStringLiteral("Erro ao ler arquivo de FAQ."));
        return v;
    }
};

std::unique_ptr<No> leDocumento(QFile &pArquivo)
{
    QXmlStreamReader xml(&pArquivo);
    std::unique_ptr<No> raiz;
    // Holds the open elements, innermost last. Each element is owned by its parent through a
    // unique_ptr, so these raw pointers stay valid when a vector of children grows.
    std::vector<No *> pilha;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            auto no = std::make_unique<No>();
            no->nome = xml.name().toString();
            No *p = no.get();
            if (pilha.empty())
                raiz = std::move(no);
            else
                pilha.back()->filhos.push_back(std::move(no));
            pilha.push_back(p);
        } else if (xml.isEndElement()) {
            pilha.pop_back();
        } else if (xml.isCharacters() && !pilha.empty()) {
            // Appended, not assigned: the reader may deliver one text in several pieces, and child
            // elements may split it.
            pilha.back()->texto += xml.text();
        }
    }
    // Malformed XML also ends the loop, so the error is tested afterwards and a partly built tree
    // is thrown away.
    if (xml.hasError() || !raiz)
        throw TavirError(QStringLiteral("Erro ao carregar arquivo de FAQ."));
    return raiz;
}

} // namespace

TfrmFaq::TfrmFaq(const QString &pPastaPrograma, QWidget *pPai)
    : TfrmGenForm(pPai), lblVersao(new QLabel(QStringLiteral("Versão do arquivo de FAC :"), this)), lblVersaoTexto(new QLabel(this)),
      grid(new QTreeWidget(this)), m_pasta(pPastaPrograma.isEmpty() ? diretorioAplicacao() : pPastaPrograma)
{
    setObjectName(QStringLiteral("frmFaq"));
    setWindowTitle(QStringLiteral("FAQ - Perguntas e Respostas"));
    grid->setHeaderHidden(true);
    grid->setWordWrap(true);
    auto *l = new QVBoxLayout(this);
    auto *topo = new QHBoxLayout;
    topo->addWidget(lblVersao);
    topo->addWidget(lblVersaoTexto, 1);
    l->addLayout(topo);
    l->addWidget(grid, 1);
    resize(800, 600);
}

void TfrmFaq::carrega()
{
    lblVersao->setVisible(true);
    lblVersaoTexto->setVisible(true);
    tituloPagina = QStringLiteral("FAQ");
    // Hides the version labels, then raises; it never returns, so the code after a call to it does
    // not run.
    const auto falha = [this](const QString &pMensagem) {
        lblVersao->setVisible(false);
        lblVersaoTexto->setVisible(false);
        throw TavirError(pMensagem);
    };
    QFile arquivo(QDir(m_pasta).filePath(QStringLiteral("Dados/Info/faq.xml")));
    if (!arquivo.exists())
        falha(QStringLiteral("Arquivo de FAQ não encontrado."));
    std::unique_ptr<No> doc;
    try {
        if (!arquivo.open(QIODevice::ReadOnly))
            throw TavirError(QString());
        doc = leDocumento(arquivo);
    } catch (const TavirError &) {
        falha(QStringLiteral("Erro ao carregar arquivo de FAQ."));
    }
    try {
        // A root without children counts as an empty FAQ: no rows and no error.
        if (!doc->filhos.empty()) {
            if (doc->nome != QLatin1String("corpo"))
                throw TavirError(QString());
            const No &a = doc->filho(QStringLiteral("arquivo"));
            lblVersaoTexto->setText(a.filho(QStringLiteral("versao")).texto + QLatin1Char('.') + a.filho(QStringLiteral("release")).texto
                                    + QLatin1Char('.') + a.filho(QStringLiteral("tipo")).texto);
            for (const auto &cat : doc->filho(QStringLiteral("categorias")).filhos) {
                const int catId = cat->inteiro(QStringLiteral("id"));
                // Longer texts lose their end: 300 characters are kept of a category, 382 of a
                // question and 1149 of an answer.
                const QString catDesc = cat->filho(QStringLiteral("descricao")).texto.left(300);
                for (const auto &p : cat->filho(QStringLiteral("perguntas")).filhos) {
                    TLinhaFaq linha;
                    linha.CategoriaId = catId;
                    linha.CategoriaDesc = catDesc;
                    linha.PerguntaId = p->inteiro(QStringLiteral("id"));
                    linha.Enunciado = p->filho(QStringLiteral("enunciado")).texto.left(382);
                    linha.Resposta = p->filho(QStringLiteral("resposta")).texto.left(1149);
                    mdtXML.push_back(linha);
                }
            }
        }
    } catch (const TavirError &) {
        // The grid is filled before raising, so the rows read up to the fault are shown.
        preencheGrade();
        falha(QStringLiteral("Erro ao ler arquivo de FAQ."));
    }
    preencheGrade();
}

void TfrmFaq::preencheGrade()
{
    grid->clear();
    QTreeWidgetItem *categoria = nullptr;
    for (const TLinhaFaq &l : mdtXML) {
        // A new category node starts whenever the description differs from the previous row's.
        // Rows of one category must therefore be adjacent: A, A, B, A gives three nodes.
        if (!categoria || categoria->text(0) != l.CategoriaDesc)
            categoria = new QTreeWidgetItem(grid, {l.CategoriaDesc});
        auto *pergunta = new QTreeWidgetItem(categoria, {l.Enunciado});
        new QTreeWidgetItem(pergunta, {l.Resposta});
    }
}

void TfrmFaq::FormClose()
{
    mdtXML.clear();
    grid->clear();
}

void TfrmFaq::showEvent(QShowEvent *e)
{
    TfrmGenForm::showEvent(e);
    // The exception is handled here because it must not leave a Qt event handler.
    try {
        carrega();
    } catch (const TavirError &err) {
        MessageBox(this, err.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
}

void TfrmFaq::closeEvent(QCloseEvent *e)
{
    TfrmGenForm::closeEvent(e);
    FormClose();
}

} // namespace tavir
