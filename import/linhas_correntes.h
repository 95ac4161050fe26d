#pragma once

#include <QtGlobal>

#include <vector>

namespace tavir {

class TExtListTabImport;
class TInterfaceRegistro;
class TTabela;

//! Which rows of an import's tables may take children: a row is current while its parent row is
//! the one it was filled under, up to the document header it belongs to. A child record whose
//! parent row is not current came out of order (or after its parent was written and let go) and
//! must not land under a row of another document.
class TLinhasCorrentes
{
public:
    //! Over the tables of a statement list just prepared (positions as TTabela::IndLstExtTab);
    //! no row is current.
    void prepara(const TExtListTabImport &pLista);
    //! No row is current any more.
    void esquece();
    //! The position of the record's table in the statement list, or -1 for a record kept in no
    //! table.
    static int posicao(const TInterfaceRegistro &pInterfaceRegistro);
    //! The position of the parent table, or -1 for a top-level table (or a position outside).
    int pai(int pPosicao) const noexcept;
    //! True when the table's last row is current.
    bool corrente(int pPosicao) const noexcept;
    //! A row of the table was filled: it is current, the rows under its earlier row are not; a
    //! row of a top-level table starts a new document.
    void preenchida(int pPosicao) noexcept;

private:
    std::vector<int> m_pai;
    std::vector<quint64> m_marca;
    std::vector<quint64> m_marcaPai;
    quint64 m_sequencia = 0;
    quint64 m_documento = 0;
};

} // namespace tavir
