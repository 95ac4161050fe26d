/*
 * Prepares a layout context and a validator for one validation pass of a record file, then keeps
 * what that pass read so that a later read can be matched against it. The caller prepares, runs
 * the validation, and builds a TArquivoValidado from the same validator right after. mesmoTamanho
 * compares only the size on disk, while confereLeitura, after the second read, compares the whole
 * pair and throws on a difference.
 */
#include "reading/validacao_importacao.h"

#include "layout/contexto_zet.h"
#include "platform/errors/errors.h"
#include "rules/validador_zet.h"
#include "rules/valor.h"

#include <QFileInfo>

#include <algorithm>

namespace tavir {

void preparaValidacaoImportacao(TContextoZET &pContexto, TValidadorZET &pValidador, const QString &pArquivo,
                                const TParametrosValidacaoImportacao &pParametros)
{
    pContexto.MaxQtdErr = 0;
    pContexto.ArquivoValidar = pArquivo;
    TDadosAplicacao &dados = pContexto.DadosAplicacao();
    dados.TipoValidacao = pParametros.SoValidar ? QLatin1Char('E') : QLatin1Char('I');
    dados.Obrigatoriedade = pParametros.Obrigatoriedade;
    if (!pParametros.PerfilValidacao.isNull())
        dados.PerfilValidacao = pParametros.PerfilValidacao;
    dados.ExecutandoMigracao = false;
    dados.ExecutandoCalculosAutomaticos = false;
    dados.ExecutandoLeituraCapsula = false;

    pValidador.setLimpaCriticasCadaValidacao(true);
    // The pass is read only for its critiques: the accumulators no rule reads are not kept.
    pValidador.setSoAgrupadoresLidos(true);
    // March 2024 gives "202403", answered both as text and as a number; an invalid date gives an
    // empty text and 0.
    const QString periodoFiscal = pParametros.InicioPeriodo.toString(QStringLiteral("yyyyMM"));
    // The period is captured by value because the handler outlives this call. Other names leave
    // pValor untouched.
    pValidador.OnRecuperaDadosAplicacao = [periodoFiscal](const QString &pNome, const QString &, TValor &pValor) {
        if (pNome == QLatin1String("periodoFiscal")) {
            pValor.ValueS = periodoFiscal;
            pValor.ValueN = periodoFiscal.toInt();
        }
    };
}

TArquivoValidado::TArquivoValidado(const TValidadorZET &pValidador, const QString &pArquivo)
    : m_arquivo(pArquivo), m_bytes(pValidador.BytesLidos())
{
}

bool TArquivoValidado::mesmoTamanho() const
{
    // size() is 0 for a missing file, which then matches only a validated count of zero. The clamp
    // keeps a negative from turning into a huge unsigned number.
    return static_cast<quint64>(std::max<qint64>(QFileInfo(m_arquivo).size(), 0)) == m_bytes.second;
}

void TArquivoValidado::confereLeitura(const TValidadorZET &pValidador) const
{
    if (pValidador.BytesLidos() != m_bytes)
        throw TavirError(mensagem());
}

QString TArquivoValidado::mensagem()
{
    return QStringLiteral("O arquivo foi alterado depois de validado. Importe-o novamente para que seja validado como está agora.");
}

} // namespace tavir
