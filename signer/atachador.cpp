#include "signer/atachador.h"

#include "platform/paths/app_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcAtachador, TAVIR_LOG_CATEGORY)

constexpr qsizetype kTamanhoCampo = 6;

QByteArray leArquivo(const QString &nome)
{
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1.").arg(nome), f.errorString());
    QByteArray dados = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1.").arg(nome), f.errorString());
    return dados;
}

void removeSeExiste(const QString &nome)
{
    if (QFileInfo::exists(nome) && !QFile::remove(nome))
        throw EInOutError(QStringLiteral("Não foi possível excluir o arquivo %1.").arg(nome));
}

//! Writes the parts into `nome` through a file beside it, renamed over it when complete.
void gravaInteiro(const QString &nome, std::initializer_list<const QByteArray *> partes)
{
    QSaveFile out(nome);
    if (!out.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1.").arg(nome), out.errorString());
    for (const QByteArray *p : partes)
        if (out.write(*p) != p->size())
            throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(nome), out.errorString());
    if (!out.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(nome), out.errorString());
}

} // namespace

EAssinaturaDeComprimentoZeroException::EAssinaturaDeComprimentoZeroException()
    : TavirError(QStringLiteral("Assinatura de comprimento zero!"))
{
}

EDadosComComprimentoZeroException::EDadosComComprimentoZeroException()
    : TavirError(QStringLiteral("Dados com comprimento zero!"))
{
}

EAssinaturaDeComprimentoExcessivoException::EAssinaturaDeComprimentoExcessivoException(qint32 NumeroBytes)
    : TavirError(QStringLiteral("A assinatura , com ") + QString::number(NumeroBytes)
                 + QStringLiteral(" bytes, excedeu o limite de bytes"))
{
}

ECabecalhoDeAssinaturaInvalidoException::ECabecalhoDeAssinaturaInvalidoException()
    : TavirError(QStringLiteral("Cabeçalho da assinatura inválido!"))
{
}

QByteArray SubstituirQuebrasDeLinha(const QByteArray &texto)
{
    QByteArray r = texto;
    r.replace('\n', QByteArray());
    r.replace("\r", "<br />");
    return r;
}

QString RemoverEspacosExtremos(const QString &texto)
{
    qsizetype i = 0, f = texto.size();
    while (i < f && texto[i] == QLatin1Char(' '))
        ++i;
    while (f > i && texto[f - 1] == QLatin1Char(' '))
        --f;
    return texto.mid(i, f - i);
}

QString FormatarNumeroComZeros(double numero, int decimais, int largura)
{
    return QString::number(numero, 'f', decimais).rightJustified(largura, QLatin1Char('0'));
}

QByteArray TAtachador::CodificaLenAssinaturaEmSeisBytes(qint32 LenAssinatura) const
{
    const QByteArray texto = QByteArray::number(LenAssinatura);
    if (texto.size() > kTamanhoCampo)
        throw EAssinaturaDeComprimentoExcessivoException(LenAssinatura);
    return texto.rightJustified(kTamanhoCampo, '0');
}

void TAtachador::AtacharAssinaturaAoDocumento(QByteArray &Assinatura, QByteArray &Documento,
                                              const QString &NomeArquivoAssinado) const
{
    if (Assinatura.isEmpty())
        throw EAssinaturaDeComprimentoZeroException();
    const QByteArray campo = CodificaLenAssinaturaEmSeisBytes(qint32(qMin<qsizetype>(Assinatura.size(), INT_MAX)));
    if (RemoverEspacosExtremos(NomeArquivoAssinado).isEmpty()) {
        Assinatura.prepend(campo);
        Documento.prepend(Assinatura);
        return;
    }
    removeSeExiste(NomeArquivoAssinado);
    gravaInteiro(NomeArquivoAssinado, {&campo, &Assinatura, &Documento});
}

void TAtachador::AtacharAssinaturaAoDocumento(const QString &ArquivoParaAssinar, const QByteArray &Assinatura,
                                              QString &NomeArquivoTempAssinatura, QString &NomeArquivoComAssinatura) const
{
    if (RemoverEspacosExtremos(NomeArquivoComAssinatura).isEmpty())
        NomeArquivoComAssinatura = ArquivoParaAssinar + QStringLiteral(".ASS");
    // A stale output of an earlier run never survives this one, whatever its outcome.
    removeSeExiste(NomeArquivoComAssinatura);
    if (RemoverEspacosExtremos(NomeArquivoTempAssinatura).isEmpty())
        NomeArquivoTempAssinatura = AppPaths::privateScratchDir() + QStringLiteral("/Sign.tmp");
    removeSeExiste(NomeArquivoTempAssinatura);

    const QString temporario = NomeArquivoTempAssinatura;
    struct Limpeza
    {
        const QString &nome;
        ~Limpeza() { QFile::remove(nome); }
    } limpeza{temporario};

    if (Assinatura.isEmpty())
        throw EAssinaturaDeComprimentoZeroException();
    const QByteArray campo = CodificaLenAssinaturaEmSeisBytes(qint32(qMin<qsizetype>(Assinatura.size(), INT_MAX)));
    if (campo == "000000")
        throw EAssinaturaDeComprimentoZeroException();
    const QByteArray documento = leArquivo(ArquivoParaAssinar);
    gravaInteiro(temporario, {&campo, &Assinatura});
    const QByteArray prefixo = leArquivo(temporario);
    gravaInteiro(NomeArquivoComAssinatura, {&prefixo, &documento});
}

QByteArray TAtachador::DesatacharAssinaturaDoDocumento(QByteArray &Documento) const
{
    if (Documento.size() < kTamanhoCampo)
        throw ECabecalhoDeAssinaturaInvalidoException();
    for (qsizetype i = 0; i < kTamanhoCampo; ++i)
        if (Documento[i] < '0' || Documento[i] > '9')
            throw ECabecalhoDeAssinaturaInvalidoException();
    const qsizetype n = Documento.left(kTamanhoCampo).toLongLong();
    Documento.remove(0, kTamanhoCampo);
    const QByteArray assinatura = Documento.left(n);
    if (assinatura.isEmpty())
        throw EAssinaturaDeComprimentoZeroException();
    Documento.remove(0, assinatura.size());
    if (Documento.isEmpty())
        throw EDadosComComprimentoZeroException();
    return assinatura;
}

bool TAtachador::CarregaArquivo(const QString &NomeArquivo, QByteArray &Dados) const
{
    Dados.clear();
    try {
        Dados = leArquivo(NomeArquivo);
        return true;
    } catch (const TavirError &e) {
        if (m_aviso)
            m_aviso(e.message());
        else
            qCWarning(lcAtachador).noquote() << e.message() << e.where();
        return false;
    }
}

} // namespace tavir
