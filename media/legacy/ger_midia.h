#pragma once

#include "media/legacy/registros_midia.h"
#include "platform/format/date_time.h"

#include <QChar>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The media component of the older transmission media: it reads a media set (a zip capsule
// holding the index, the reception log, the inner archive with the record text and, by layout,
// the signature and the control text) into a data folder, and keeps the register of the sets of
// a media folder, the control file, in its three layouts. One media operation runs at a time.

namespace tavir::midia {

//! What a receipt printing handler answered.
enum class TResultRecibo { rrImprimeGenerico, rrImpressaoOk, rrImpressaoCancelada };

class TGerMidia : public QObject
{
    Q_OBJECT
public:
    explicit TGerMidia(QObject *owner = nullptr);
    ~TGerMidia() override;

    // --- Settings --------------------------------------------------------------------------
    //! Upper-cased; anything but "I" or "U" becomes "I".
    QChar Origem() const { return m_origem; }
    void setOrigem(QChar valor);
    //! First 8 characters, upper-cased, blank-padded to 8.
    const QString &SistemaSigla() const { return m_sistemaSigla; }
    void setSistemaSigla(const QString &valor);
    //! Upper-cased.
    QChar TipoVersao() const { return m_tipoVersao; }
    void setTipoVersao(QChar valor);
    //! First 30 characters, blank-padded to 30.
    const QString &Informante() const { return m_informante; }
    void setInformante(const QString &valor);
    //! First 2 characters, upper-cased, blank-padded to 2.
    const QString &UF() const { return m_uf; }
    void setUF(const QString &valor);
    //! Control file name: first 8 characters, upper-cased, trimmed of characters below code 33.
    const QString &ArqControle() const { return m_arqControle; }
    void setArqControle(const QString &valor);
    //! The folder that receives the members when it exists, otherwise empty. Paths keep their
    //! case: file names are case-sensitive here.
    const QString &DirDados() const { return m_dirDados; }
    void setDirDados(const QString &valor);
    //! First 8 characters, upper-cased, trimmed of characters below code 33.
    const QString &DirRemessa() const { return m_dirRemessa; }
    void setDirRemessa(const QString &valor);
    //! Trimmed of characters below code 33, one trailing separator removed; case kept.
    const QString &DirTXT() const { return m_dirTxt; }
    void setDirTXT(const QString &valor);

    // Kept as given.
    QString SistemaNome;
    QString SistemaArquivo;
    int Versao = 0;
    int Release = 0;
    QString ArqBrasao;
    QString DirDefaultGeracao;
    QString PathPKCS7;
    QString PathCER;
    //! Errors of Ler become exceptions instead of dialogs.
    bool Silent = true;
    bool ShowDialogPath = true;
    //! The capsule's password code and the two passwords derived from it; never shown or logged.
    QString PassCompleta;
    QString PassGeral;
    QString PassSist;
    bool MultiFile = false;
    bool MultiMidia = false;
    //! Unpack the inner archive and check it against the index header.
    bool Desempacota = false;
    //! Keep an existing "Remessa.Txt" and skip the inner archive.
    bool ApenasControle = false;
    bool UsaRecibo = false;
    bool ImprimirProtocolo = true;
    bool ImprimirReciboGIAM = false;
    quint8 NumCopias = 0;
    std::function<void()> OnBefGerInd;
    std::function<TResultRecibo()> OnImpRecibo;

    //! Shows an error dialog; without a handler the program's message routine shows it.
    std::function<void(const QString &pTexto)> OnErro;
    //! Asks an error question with Retry and Cancel; true for Retry. Without a handler: Cancel.
    std::function<bool(const QString &pTexto)> OnRepetirCancelar;

    // --- Media set ---------------------------------------------------------------------------
    //! Reads the capsule into DirDados; the result is ExecutouOK.
    bool Ler(const QString &NomeRemessa);

    bool ExecutouOK() const { return m_executouOK; }
    //! Why the last Ler answered false, when it knows.
    const QString &MensagemErro() const { return m_mensagemErro; }
    QStringList Indice;
    void setIndice(const QStringList &valor) { Indice = valor; }
    TRegInd IndReg;
    format::TDateTime DtHrGrav = 0;
    int TamanhoZip = 0;
    int QtdMidias = 0;
    QString CRC;
    QString Protocolo;
    QString Recibo;
    QString NomeCapsula;
    QString UnidRec, CRCArqTxt, CheckCRC, StrArqCtl, NomeArqCapsula, ExtensaoCapsula, ArquivoAssociado;
    QString LugarOndeFoiGerado;
    QStringList RelRecibo;
    //! The file name of the operation running or last run, upper-cased.
    const QString &NomeArqWrk() const { return m_nomeArqWrk; }

    int LogCount() const { return int(m_log.size()); }
    //! Raises "Índice do Log de recepção inválido" for an index not below LogCount.
    TLogRec GetLogRec(int Index) const;
    int AddLogRec(const TLogRec &LogR);
    void ClearLogRec() { m_log.clear(); }

    // --- Control file ------------------------------------------------------------------------
    //! Loads the control file (falling from "CONTROLE" to "CTRL-01" to "CTRL-02" of its folder).
    bool LerControle(const QString &Arq);
    //! The first free slot of the control file in the layout of VersaoControle, creating or
    //! growing the file; 0 when none can be had, -1 when the user cancelled.
    int AbrirControle(const QString &Arq);
    //! Writes the record into its slot (SeqRegistro) in the layout of VersaoControle.
    bool GravarControle(const QString &Arq, const TRegControle &Reg);
    //! The control record of a media set's control text ("Remessa.Ctl").
    TRegControle LerArquivoCtl(const QString &Arq) const;
    //! Rebuilds the layout-2 list from the list of the older layout in VersaoControle.
    void ConvertCtrlOldToNew();

    //! 0, 1 or 2: the layout last loaded; -1 when LerControle found none; 2 on creation.
    int VersaoControle() const { return m_versaoControle; }
    //! Sets the layout the next control-file operations use, before any control file was loaded
    //! (a generation into a new media folder); values other than 0 to 2 are refused.
    void setVersaoControle(int pVersao);
    TRegControle CtrlReg;
    TRegControle_01 CtrlReg_01;
    TRegControleOld CtrlRegOld;
    int CtrlUltLido = -1;
    int LastControle = 0;

    int CtrlCount() const { return int(m_ctrl.size()); }
    int CtrlCount_01() const { return int(m_ctrl01.size()); }
    int CtrlCountOld() const { return int(m_ctrlOld.size()); }
    //! Copy of entry Index, also kept in CtrlReg; raises "Índice do Arquivo de Controle inválido".
    TRegControle GetCtrlReg(int Index);
    int AddCtrlReg(const TRegControle &Reg);
    int AddCtrlReg_01(const TRegControle_01 &Reg);
    int AddCtrlRegOld(const TRegControleOld &Reg);
    void ClearCtrlReg() { m_ctrl.clear(); }
    void ClearCtrlReg_01() { m_ctrl01.clear(); }
    void ClearCtrlRegOld() { m_ctrlOld.clear(); }

    //! The component whose operation is running, or null.
    static TGerMidia *Atual();
    //! The media folder's storage as last measured by Ler: its path, free space and size (-1
    //! when nothing was measured).
    struct TDadosDrive
    {
        QString caminho;
        qint64 livre = -1;
        qint64 tamanho = -1;
    };
    static TDadosDrive UltimoDrive();

private:
    class Operacao;
    void erro(const QString &pTexto) const;
    bool lerLayout(const QString &pArquivo, int pVersao);
    TRegControle registroBranco(int pSeq) const;
    bool lerCapsula(const QString &pNomeRemessa);

    QChar m_origem = QLatin1Char('I');
    QString m_sistemaSigla = QStringLiteral("        ");
    QChar m_tipoVersao = QLatin1Char(' ');
    QString m_informante = QString(30, QLatin1Char(' '));
    QString m_uf = QStringLiteral("  ");
    QString m_arqControle = QStringLiteral("CTRL-02");
    QString m_dirDados;
    QString m_dirRemessa;
    QString m_dirTxt;
    bool m_executouOK = false;
    QString m_mensagemErro;
    QString m_nomeArqWrk;
    int m_versaoControle = 2;
    std::vector<TLogRec> m_log;
    std::vector<TRegControle> m_ctrl;
    std::vector<TRegControle_01> m_ctrl01;
    std::vector<TRegControleOld> m_ctrlOld;
};

//! The protocol (first six) and receipt (last four) digits of a checksum text: its hexadecimal
//! value written in decimal with ten digits.
void numerosPeloCRC(const QString &pCRC, QString &pProtocolo, QString &pRecibo);

//! The message of a media set in the older proprietary compressed format.
extern const char *const kMensagemFormatoAntigo;

} // namespace tavir::midia
