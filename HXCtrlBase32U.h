// HXCtrlBase32U: the control base of the window-type module. Including this header gives a host every
// exported class of the library.
#pragma once

#include "wrl/WArchive.h"
#include "wrl/WError.h"
#include "wrl/WExchange.h"
#include "wrl/WExchangeXml.h"
#include "wrl/WContainers.h"
#include "wrl/WFile.h"
#include "wrl/WId.h"
#include "wrl/WMisc.h"
#include "wrl/WObject.h"
#include "wrl/WString.h"
#include "waf/WPictureHolder.h"
#include "waf/WSettings.h"
#include "wpc/WSettingServer.h"
#include "settings/W6erSettings.h"
#include "waf/WForeignService.h"
#include "settings/WServiceCallShape.h"
#include "wipc/WModuleServerBus.h"
#include "wipc/WIPCServiceProvider.h"
#include "wts/WTransferService.h"
#include "settings/WTaviServerCtrl.h"
