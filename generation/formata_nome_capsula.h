#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

namespace tavir {

class TContextoZET;
class TDM;

//! The names of a generated record file and of its capsule: taxpayer, period, obligation and
//! finality, the file's name also the moment it was composed. Names come without extension.
class TFormataNomeCapsula
{
public:
    //! Over the main data module and the layout context (neither owned; either may be null for
    //! the forms that read nothing).
    TFormataNomeCapsula(TDM *pOwner, TContextoZET *pContexto);

    //! The program's instance: created on the first call, re-bound to the given module and
    //! context on every later one.
    static TFormataNomeCapsula &obtemInstancia(TDM *pOwner, TContextoZET *pContexto);

    //! The clock of the file names; the system clock when empty.
    std::function<QDateTime()> Relogio;

    // --- the pieces ---------------------------------------------------------------------------
    static QString formataIE(const QString &pIE);
    //! The first 9 alphanumeric characters of the CNPJ.
    static QString formataCNPJ(const QString &pCNPJ);
    //! The IE part, or the CNPJ part when the IE has no alphanumeric character.
    static QString parteInscricao(const QString &pCNPJ, const QString &pIE);
    static QChar letraTipoDocumento(const QString &pObrigatoriedade);
    static QString siglaTipoDocumento(const QString &pObrigatoriedade);
    //! O, S, I, T, D or M by the code's first character; E for an empty code; empty otherwise.
    static QString letraFinalidade(const QString &pFinalidade);
    //! The trimmed code, written again without leading zeros when it is an integer.
    static QString normalizaFinalidade(const QString &pFinalidade);

    // --- names ----------------------------------------------------------------------------------
    QString getNomeArquivoTexto(const QString &pUF, const QString &pIE, const QString &pPeriodo,
                                const QString &pFinalidade, const QString &pObrigatoriedade) const;
    //! The file name of the period's identification; raises when the period is not found.
    QString getNomeArquivoTexto(int pMovimento, const QString &pObrigatoriedade) const;
    //! The same with a substitute UF's UF and IE.
    QString getNomeArquivoTexto(int pMovimento, const QString &pObrigatoriedade, const QString &pUF,
                                const QString &pIE) const;

    static QString getNomeCapsula_zet(const QString &pUF, const QString &pCNPJ, const QString &pIE,
                                      const QString &pPeriodo, const QString &pFinalidade,
                                      const QString &pObrigatoriedade);
    QString getNomeCapsula_zet(int pMovimento, const QString &pObrigatoriedade) const;
    //! A substitute UF's capsule: its UF and IE, the identification's CNPJ.
    QString getNomeCapsula_zet(int pMovimento, const QString &pObrigatoriedade, const QString &pUF,
                               const QString &pIE) const;
    //! The yearly form: UF, CNPJ part, kind code, year, kind letter, finality letter.
    static QString getNomeCapsula_zet(const QString &pUF, const QString &pCNPJ, const QString &pAno,
                                      const QString &pFinalidade, const QString &pObrigatoriedade);
    static QString getNomeCapsula_zetC(const QString &pUF, const QString &pIE, const QString &pAno,
                                       const QString &pConteudo);
    static QString getNomeCapsula_zetL(const QString &pUF, const QString &pIE, const QString &pAno,
                                       const QString &pConteudo);
    //! UF, inscription, "DF", the date and the block of the record id.
    QString getNomeCapsula_zetD(const QString &pUF, const QString &pCNPJ, const QString &pIE,
                                const QString &pIdRegistro, QDate pData) const;
    QString getNomeCapsula_zetI(const QString &pUF, const QString &pCNPJ, const QString &pIE,
                                const QString &pIdRegistro, QDate pData) const;
    //! UF, inscription, "DF", period, block and the finality letter of the trimmed code.
    static QString getNomeCapsula_zetD(const QString &pUF, const QString &pCNPJ, const QString &pIE,
                                       const QString &pPeriodo, const QString &pBloco, const QString &pFinalidade);
    //! UF, inscription, "DF", period, block and the next package number of that combination
    //! (two digits at least). The key generator's errors propagate.
    QString getNomeCapsula_zetP(const QString &pUF, const QString &pCNPJ, const QString &pIE,
                                const QString &pPeriodo, const QString &pBloco) const;
    int proximaSequenciaPacote(const QString &pUF, const QString &pCNPJ, const QString &pIE,
                               const QString &pPeriodo, const QString &pBloco) const;

private:
    struct TDadosPeriodo
    {
        QString Obrigatoriedade, UF, CNPJ, IE, Periodo, Finalidade;
    };
    //! The period's obligation and identification; raises when either is missing.
    TDadosPeriodo lePeriodo(int pMovimento, const QString &pObrigatoriedade) const;
    QString blocoDoRegistro(const QString &pIdRegistro) const;
    QDateTime agora() const;

    TDM *fOwner = nullptr;
    TContextoZET *fContexto = nullptr;
};

} // namespace tavir
