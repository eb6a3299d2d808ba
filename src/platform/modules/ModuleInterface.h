#pragma once
// What every module's interface header takes: Qt's plugin interfaces, and the plugin id of an
// interface, which carries the id of the build's platform headers (FERROLIN_PLUGIN_ABI, made
// by cmake/PluginAbi.cmake from their text): a module built from other headers has another id,
// and ModuleLoader refuses it before loading it.
//
//     class PdfModule { ... };
//     Q_DECLARE_INTERFACE(PdfModule, FERROLIN_MODULE_IID(PdfModule))
//
// and in the module, the class that implements it:
//
//     Q_PLUGIN_METADATA(IID FERROLIN_MODULE_IID(PdfModule))
//     Q_INTERFACES(PdfModule)

#include "platform/ModuleLoader.h"
#include "platform/PluginAbi.h"

#include <QObject>
#include <QtPlugin>

#define FERROLIN_MODULE_IID(Interface) "org.ferrolin." #Interface "/" FERROLIN_PLUGIN_ABI
