#include "engine/model/StateHandler.h"

CDataSet* CStateHandler::ActiveDataSet()
{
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
