#pragma once

#include "forms/framework/frm_gen_relatorio.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

namespace tavir {

class FbAttachment;

//! One printed row of the export's critiques.
struct TLinhaRelatorioCriticasExportacao
{
    QString Linha, Mensagem, Registros, Campo, Conteudo;
};

//! The critiques of an export on A4 landscape pages, under the taxpayer of the open period and
//! the exported file; the rows stay in memory while the window is open.
class TrptCriticasExportacao : public TfrmGenRelatorioQR
{
    Q_OBJECT
public:
    explicit TrptCriticasExportacao(QWidget *pPai = nullptr);

    QString Razao, IE, CnpjMf, Arquivo;
    QDate DtIni, DtFin;
    //! The page header's first line ("TAVIR - EXPORTAÇÃO DE ARQUIVO" unless the caller asks).
    QString TituloModulo = QStringLiteral("TAVIR - EXPORTAÇÃO DE ARQUIVO");
    //! The layout's version for the version line.
    QString VersaoRegras;
    //! The period whose taxpayer heads the pages, and the connection it is read on (not owned).
    int Movimento = -1;
    FbAttachment *fConexao = nullptr;

    //! Takes the rows, ordered by line number.
    void carrega(std::vector<TLinhaRelatorioCriticasExportacao> pLinhas);
    const std::vector<TLinhaRelatorioCriticasExportacao> &Linhas() const noexcept { return m_linhas; }
    //! Before printing: the taxpayer of the period, the CNPJ masked, the period and the version.
    void preparaCabecalho();
    //! "PERÍODO: " + start + " a " + end.
    QString textoPeriodo() const;
    //! The CNPJ through "99.999.999/9999-99".
    QString textoCnpj() const;
    //! Shows the window modally; tests replace it.
    static std::function<void(TrptCriticasExportacao &)> &Executa();

private:
    void montaRelatorio();
    std::vector<TLinhaRelatorioCriticasExportacao> m_linhas;
};

} // namespace tavir
