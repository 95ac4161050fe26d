#pragma once

namespace tavir {

class TField;

//! A data-aware editor: an edit control bound to a dataset field. The error handler reads the
//! field to tell the user the largest value it takes.
class TEditorCampo
{
public:
    virtual ~TEditorCampo() = default;
    //! The bound field, or null when the editor is not bound.
    virtual TField *CampoVinculado() const = 0;
};

} // namespace tavir
