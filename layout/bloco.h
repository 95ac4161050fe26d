#pragma once

#include "layout/indice_chaves_p.h"

#include <QString>

#include <memory>
#include <vector>

namespace tavir {

class TContextoEnumerator;
class TContextoZET;
class TBlocos;
class TrtBloco;

//! A block of the record file.
class TBloco
{
public:
    TBloco() = default;
    //! Sets the five values; Importar "N".
    TBloco(const QString &pId, const QString &pObrigatorio, const QString &pLayout, const QString &pDescricao,
           const QString &pNome);

    //! Identifier; the rule language names blocks by it.
    const QString &Id() const { return m_id; }
    void setId(const QString &pId);
    //! Name; record definitions name their block by it.
    const QString &Nome() const { return m_nome; }
    void setNome(const QString &pNome);
    //! Lines read in this block (kept by the run-time twin; ELayoutError without one).
    qint64 QtdRegistros() const;
    void setQtdRegistros(qint64 pQtd);

    //! Description.
    QString Descricao;
    //! Layout identifier of the block.
    QString Layout;
    //! Obligation of the block as the layout gives it.
    QString Obrigatorio;
    //! "N" when created from the layout.
    QString Importar = QStringLiteral("N");
    //! Run-time twin (not owned).
    TrtBloco *RefBlocoRunTime = nullptr;

private:
    friend class TBlocos;
    TBlocos *m_owner = nullptr;
    QString m_id;
    QString m_nome;
};

//! The blocks of a layout, in layout order; owned by the context.
class TBlocos
{
public:
    //! Raises ELayoutError without a context as owner.
    explicit TBlocos(TContextoZET *AOwner);
    ~TBlocos();
    TBlocos(const TBlocos &) = delete;
    TBlocos &operator=(const TBlocos &) = delete;

    //! The number of blocks.
    int Count() const { return static_cast<int>(m_blocos.size()); }
    //! Appends a blank block; returns its position.
    int add();
    //! Appends a block; returns its position.
    int addBloco(const QString &pId, const QString &pNome, const QString &pObrigatorio, const QString &pLayout,
                 const QString &pDescricao);
    //! Frees every block.
    void Clear();
    //! Clear, then a copy of each block of Source (Importar "N", no twin).
    void assign(const TBlocos &Source);
    //! The block at Index, or nullptr outside the list.
    TBloco *getItem(int Index) const;
    //! The first block whose Id equals pId regardless of letter case, or nullptr.
    TBloco *getBlocoById(const QString &pId);
    //! The first block whose Nome equals pNome regardless of letter case, or nullptr.
    TBloco *getBlocoByName(const QString &pNome);
    //! Position of that block; 0 when none (the same answer as for the first block).
    int getBlocoOrdemByName(const QString &pNome);

    //! Reads the "bloco" section; false with the reason in pErro.
    bool carregarBlocosTxt(TContextoEnumerator &pCtxEnu, QString &pErro);
    //! Writes the "bloco" section.
    bool salvarBlocosTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const;

private:
    friend class TBloco;
    int posicaoPorNome(const QString &pNome);

    TContextoZET *m_owner;
    std::vector<std::unique_ptr<TBloco>> m_blocos;
    internal::IndiceChaves m_porId;
    internal::IndiceChaves m_porNome;
};

} // namespace tavir
