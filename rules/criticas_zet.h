#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tavir {

class TCampoZET;
class TContextoZET;
class TCriticasZET;
class TFonteContextoValidacao;
class TRegistroZET;

//! Who frees an object attached to a critique.
enum TControleLiberacao {
    clProprio, //!< owned elsewhere; the critique only forgets it
    clCritica  //!< owned by the critique
};

//! Base of an object a caller attaches to a critique.
class TObjetoCriticas
{
public:
    explicit TObjetoCriticas(TControleLiberacao pControleLiberacao);
    virtual ~TObjetoCriticas();
    //! Who frees the object.
    TControleLiberacao ControleLiberacao() const { return fControleLiberacao; }

private:
    TControleLiberacao fControleLiberacao;
};

//! One finding of a validation: message, failed rule, record and field, the field's content and
//! where the line is in the validated file.
class TCritica
{
public:
    TCritica(TCriticasZET *AOwner, const QString &pMensagemErro, const QString &pRegraErro,
             const QString &pIdRegistro, const QString &pNomeCampo, const QString &pDescricaoResumida,
             const QString &pConteudoCampo, quint64 pNumLinhaArquivo, quint64 pOffsetRegistroArquivo);
    //! Frees an attached object marked clCritica.
    ~TCritica();
    TCritica(const TCritica &) = delete;
    TCritica &operator=(const TCritica &) = delete;

    //! The list the critique belongs to.
    TCriticasZET *Owner() const { return fOwner; }
    //! Copies the texts, the line number and the offset; owner and attached object stay.
    void Assign(const TCritica &Source);

    //! The message.
    const QString &MensagemErro() const { return fMensagemErro; }
    void setMensagemErro(const QString &p) { fMensagemErro = p; }
    //! The failed rule text (may be empty).
    const QString &RegraErro() const { return fRegraErro; }
    void setRegraErro(const QString &p) { fRegraErro = p; }
    //! The record id.
    const QString &IdRegistro() const { return fIdRegistro; }
    void setIdRegistro(const QString &p) { fIdRegistro = p; }
    //! The field name.
    const QString &NomeCampo() const { return fNomeCampo; }
    void setNomeCampo(const QString &p) { fNomeCampo = p; }
    //! The field's short description.
    const QString &DescricaoResumida() const { return fDescricaoResumida; }
    void setDescricaoResumida(const QString &p) { fDescricaoResumida = p; }
    //! The field's content.
    const QString &ConteudoCampo() const { return fConteudoCampo; }
    void setConteudoCampo(const QString &p) { fConteudoCampo = p; }
    //! 1-based line number in the validated file.
    quint64 NumLinhaArquivo() const { return fNumLinhaArquivo; }
    void setNumLinhaArquivo(quint64 p) { fNumLinhaArquivo = p; }
    //! Offset of the line (the byte before its first character).
    quint64 OffsetRegistroArquivo() const { return fOffsetRegistroArquivo; }
    void setOffsetRegistroArquivo(quint64 p) { fOffsetRegistroArquivo = p; }
    //! The attached object, or nullptr.
    TObjetoCriticas *Objeto() const { return fObjeto; }
    //! Attaches an object (nullptr detaches); a replaced object marked clCritica is freed.
    void setObjeto(TObjetoCriticas *pObjeto);

    //! The record type with IdRegistro in the owning validator's context, or nullptr.
    TRegistroZET *Registro() const;
    //! The field with IdRegistro and NomeCampo in that context, or nullptr.
    TCampoZET *Campo() const;

    //! The criticised line of the last validated file as RTF, the critique's field highlighted;
    //! pOffSetCampo/pTamanhoCampo get the field value's 1-based position and length in the
    //! plain line (untouched without a field). Raises the reader's errors when the file
    //! cannot be opened.
    QString formataLinhaArquivoCritica(TContextoZET *pContexto, int &pOffSetCampo, int &pTamanhoCampo) const;
    //! The same line as plain text, as read from the file; pOffSetCampo/pTamanhoCampo as above.
    QString linhaArquivoCritica(TContextoZET *pContexto, int &pOffSetCampo, int &pTamanhoCampo) const;

private:
    TCriticasZET *fOwner;
    QString fMensagemErro;
    QString fRegraErro;
    QString fIdRegistro;
    QString fDescricaoResumida;
    QString fNomeCampo;
    QString fConteudoCampo;
    quint64 fNumLinhaArquivo;
    quint64 fOffsetRegistroArquivo;
    TObjetoCriticas *fObjeto = nullptr;
};

//! A string grid as the critique screens show it: a plain model, shown later by a form.
class TGradeCriticas
{
public:
    //! Enabled.
    bool Enabled = false;
    //! Visible.
    bool Visible = false;
    //! Header rows.
    int FixedRows = 0;

    //! Rows, header included.
    int RowCount() const { return static_cast<int>(fCelulas.size()); }
    //! Changes the rows; new ones are empty.
    void setRowCount(int pRows);
    //! Columns.
    int ColCount() const { return fColCount; }
    //! Changes the columns; new cells are empty, new widths 64.
    void setColCount(int pCols);
    //! Width of column pCol; 0 outside the grid.
    int ColWidths(int pCol) const;
    //! Sets the width of column pCol (ignored outside the grid).
    void setColWidths(int pCol, int pLargura);
    //! Text of a cell; empty outside the grid.
    QString Cells(int pCol, int pRow) const;
    //! Sets the text of a cell (ignored outside the grid).
    void setCells(int pCol, int pRow, const QString &pTexto);
    //! Empties every cell of row pRow.
    void limpaLinha(int pRow);

private:
    int fColCount = 0;
    std::vector<int> fLarguras;
    std::vector<QStringList> fCelulas;
};

//! The critiques of a validation; owns them.
class TCriticasZET
{
public:
    //! AOwner: the validator (not owned; may be nullptr).
    explicit TCriticasZET(TFonteContextoValidacao *AOwner);
    //! Clears first.
    ~TCriticasZET();
    TCriticasZET(const TCriticasZET &) = delete;
    TCriticasZET &operator=(const TCriticasZET &) = delete;

    //! The validator that owns the list.
    TFonteContextoValidacao *Owner() const { return fOwner; }
    //! The number of critiques.
    int Count() const { return static_cast<int>(fListCriticas.size()); }
    //! Most critiques the validation grid shows (100000 at creation).
    int LimiteExibicao() const { return fLimiteExibicao; }
    void setLimiteExibicao(int pLimite) { fLimiteExibicao = pLimite; }

    //! Appends a critique; returns its index.
    int addCritica(const QString &pMensagemErro, const QString &pRegraErro, const QString &pIdRegistro,
                   const QString &pNomeCampo, const QString &pDescricaoResumida, const QString &pConteudoCampo,
                   quint64 pNumLinhaArquivo, quint64 pOffsetRegistroArquivo);
    //! The critique at Index, or nullptr outside the list.
    TCritica *getItem(int Index) const;
    //! Assign of pCritica onto the stored one; raises ERangeError "Indice fora de faixa" outside.
    void setItem(int Index, const TCritica &pCritica);
    //! Frees every critique.
    void Clear();
    //! Clear, then a copy of each critique of Source (without attached objects); raises
    //! EConvertError "Source must be TCriticasZET" without a source.
    void assign(const TCriticasZET *Source);

    //! Fills the validation grid (line, message, record, field) with at most LimiteExibicao
    //! critiques; tells the user when more exist. True.
    bool preparaGridCriticasValidacao(TGradeCriticas &pGrid) const;
    //! Fills the entry grid (message, field) with the critiques of lines pNoRegInicioDoc..
    //! pNoRegFimDoc (a negative start admits every line, a negative end none), then clears the
    //! list; false, grid untouched, when none is selected.
    bool preparaGridCriticasDigitacao(TGradeCriticas &pGrid, qint64 pNoRegInicioDoc, qint64 pNoRegFimDoc);

private:
    TFonteContextoValidacao *fOwner;
    std::vector<std::unique_ptr<TCritica>> fListCriticas;
    int fLimiteExibicao = 100000;
};

} // namespace tavir
