# Writes OUTPUT, the header that defines FERROLIN_PLUGIN_ABI: the id of the headers that the
# modules and the program share (those of SOURCE/platform, its linux/ and modules/ folders, and
# every <Entry>Module.h of SOURCE's other folders), and of VERSION. A module's plugin id carries it,
# so that a module built from other headers than the program's is refused
# (src/platform/modules/ModuleInterface.h). The file is rewritten only when the id changes.
#   cmake -DSOURCE=<src> -DVERSION=<version> -DOUTPUT=<header> -P PluginAbi.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB headers RELATIVE ${SOURCE} ${SOURCE}/platform/*.h ${SOURCE}/platform/linux/*.h
  ${SOURCE}/platform/modules/*.h ${SOURCE}/*/*Module.h)
list(REMOVE_DUPLICATES headers)
list(SORT headers)
set(text "${VERSION}\n")
foreach(header IN LISTS headers)
  file(READ ${SOURCE}/${header} content)
  string(APPEND text "${header}\n${content}\n")
endforeach()
string(SHA256 digest "${text}")
string(SUBSTRING ${digest} 0 16 id)
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "#pragma once
// Made by cmake/PluginAbi.cmake: the id of the headers this build's modules were made from.
#define FERROLIN_PLUGIN_ABI \"@id@\"
" @ONLY)
