/*
 * Looks up the active data set with a bounds check, and builds a copy of that set with every qz
 * shifted.
 */
#include "engine/model/StateHandler.h"

#include <utility>

CDataSet* CStateHandler::ActiveDataSet()
{
    // Any index outside the list, negative ones included, yields nullptr.
    if (activedatasetindex < 0 || activedatasetindex >= datasets.Count())
        return nullptr;
    return &datasets[activedatasetindex];
}

const CDataSet* CStateHandler::ActiveDataSet() const
{
    if (activedatasetindex < 0 || activedatasetindex >= datasets.Count())
        return nullptr;
    return &datasets[activedatasetindex];
}

bool CopyActiveDataSetAtShiftedQz(const CStateHandler& state, CDataSet& set)
{
    const CDataSet* active = state.ActiveDataSet();
    if (active == nullptr)
        return false;
    // The shift is applied to a copy that is moved in only at the end. For example, qz 0.1 with
    // qztranslation 0.002 becomes 0.102.
    CDataSet copy = *active;
    for (double& qz : copy.qz)
        qz += copy.qztranslation;
    set = std::move(copy);
    return true;
}
