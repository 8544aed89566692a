// The runtime's update form for gameplay modules: the class `SUIHotfix`, so that a module can find
// and close the form start-up opened (SUIManager.GetUI(SUIHotfix), SUIManager.RemoveUI(SUIHotfix)).

#include "hotfix/Bindings.h"
#include "ui/SUIHotfix.h"

namespace OrvModel {

void BindUpdateForm(BindingTable& t) { t.Add("SUIHotfix", t.Find("BaseUIForms"), &TypeInfo::Of<SUIHotfix>()); }

}  // namespace OrvModel
