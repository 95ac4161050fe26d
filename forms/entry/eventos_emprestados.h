#pragma once

// A dataset's after-post and after-delete handlers, borrowed by a form while it shows: the form's
// own step runs after the dataset's own handlers, which it gives back when it closes.

#include "platform/dataset/data_set.h"

#include <functional>
#include <utility>

namespace tavir {

class TEventosEmprestados
{
public:
    TEventosEmprestados() = default;
    TEventosEmprestados(const TEventosEmprestados &) = delete;
    TEventosEmprestados &operator=(const TEventosEmprestados &) = delete;

    //! Chains pDepois after pDataSet's after-post and after-delete handlers. Borrowing the same
    //! dataset again keeps the handlers it had first; another dataset gets the first one's back.
    void empresta(TDataSet *pDataSet, std::function<void()> pDepois)
    {
        if (!pDataSet)
            return;
        if (m_dataSet != pDataSet)
            devolve();
        if (!m_dataSet) {
            m_dataSet = pDataSet;
            m_afterPost = pDataSet->AfterPost;
            m_afterDelete = pDataSet->AfterDelete;
        }
        m_depois = std::move(pDepois);
        pDataSet->AfterPost = [this](TDataSet &ds) {
            if (m_afterPost)
                m_afterPost(ds);
            if (m_depois)
                m_depois();
        };
        pDataSet->AfterDelete = [this](TDataSet &ds) {
            if (m_afterDelete)
                m_afterDelete(ds);
            if (m_depois)
                m_depois();
        };
    }

    //! Gives the handlers back (nothing when none is borrowed).
    void devolve()
    {
        if (m_dataSet) {
            m_dataSet->AfterPost = std::move(m_afterPost);
            m_dataSet->AfterDelete = std::move(m_afterDelete);
        }
        m_dataSet = nullptr;
        m_afterPost = {};
        m_afterDelete = {};
        m_depois = {};
    }

private:
    TDataSet *m_dataSet = nullptr;
    TDataSet::TDataSetNotifyEvent m_afterPost, m_afterDelete;
    std::function<void()> m_depois;
};

} // namespace tavir
