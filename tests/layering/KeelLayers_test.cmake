# The folder-order check (cmake/KeelLayers.cmake) run on a small tree made here: the tree as it
# stands passes, and each include planted against the order fails the check with its reason.
#   cmake -DKEEL_LAYERS=<cmake/KeelLayers.cmake> -DKEEL_FIXTURE=<scratch folder> -P KeelLayers_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${KEEL_FIXTURE})

function(_put path)
  list(JOIN ARGN "\n" text)
  file(WRITE ${KEEL_FIXTURE}/${path} "${text}\n")
endfunction()

# Runs the check on the fixture; sets rc and out (what it printed) in the caller.
function(_check)
  execute_process(COMMAND ${CMAKE_COMMAND} -DKEEL_TREE=${KEEL_FIXTURE} -P ${KEEL_LAYERS}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  set(rc ${_rc} PARENT_SCOPE)
  set(out "${_out}${_err}" PARENT_SCOPE)
endfunction()

# Includes the order allows: a folder's own files and detail/, earlier folders of its layer,
# engine from shell, anything from apps and tests, and internals from tests, bench and fuzz.
_put(engine/math/Vector.h "#pragma once")
_put(engine/core/detail/Slots.h "#pragma once" "#include \"engine/math/Vector.h\"")
_put(engine/core/Ref.h "#pragma once" "#include \"engine/core/detail/Slots.h\"" "#include <vector>")
_put(engine/scene/Camera.h "#pragma once" "#include \"engine/core/Ref.h\"")
_put(engine/ui/UIRect.cpp "#include \"engine/scene/Camera.h\"")
_put(engine/sdk/SigningUtility.h "#pragma once" "#include \"engine/java/JavaValue.h\"")
_put(engine/java/JavaValue.h "#pragma once")
_put(shell/Version.h "#pragma once")
_put(shell/core/Bytes.cpp "#include \"engine/render/RenderDevice.h\"")
_put(shell/net/detail/FrameReader.h "#pragma once")
_put(shell/net/TcpNet.cpp "  #  include \"shell/net/detail/FrameReader.h\"" "#include \"shell/core/Bytes.h\"")
_put(shell/ui/Window.cpp "#include \"shell/Version.h\"" "#include \"shell/startup/HotUpdate.h\"")
_put(apps/server/Main.cpp "#include \"shell/ui/Window.h\"" "#include \"Local.h\"")
_put(tests/shell/net/Frame_test.cpp "#include \"shell/net/detail/FrameReader.h\"" "#include \"support/TempDir.h\"")
file(WRITE ${KEEL_FIXTURE}/engine/render/Draw.cpp "#include \"engine/ui/UIRect.h\"  // rectangles; masks\n")
_put(fuzz/Frame_fuzz.cpp "#include \"shell/net/detail/FrameReader.h\"")
_put(bench/tcp_bench.cpp "#include \"shell/net/detail/FrameReader.h\"")
_check()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the check fails a tree that keeps the order:\n${out}")
endif()

# Each planted file alone must fail the check with the reason given.
set(_cases
    "engine/core/Log.cpp|#include \"shell/core/Format.h\"|engine/ never includes shell/"
    "engine/scene/Bounds.cpp|#include \"engine/ui/Canvas.h\"|engine/ui/ comes after engine/scene/"
    "engine/java/JavaBridge.cpp|#include \"engine/sdk/Installed.h\"|engine/sdk/ comes after engine/java/"
    "engine/math/Color.h|# include \"engine/core/Log.h\"|engine/core/ comes after engine/math/"
    "shell/core/Bytes.h|#include \"shell/net/PayloadCipher.h\"|shell/net/ comes after shell/core/"
    "shell/resources/Loader.cpp|#include \"shell/startup/AssetBundleUpdate.h\"|shell/startup/ comes after shell/resources/"
    "shell/Version.cpp|#include \"shell/core/Format.h\"|shell/core/ comes after shell/"
    "apps/server/Session.cpp|#include \"shell/net/detail/FrameReader.h\"|shell/net/detail/ is internal to shell/net/"
    "shell/ui/Chat.cpp|#include \"shell/net/detail/FrameReader.h\"|shell/net/detail/ is internal to shell/net/"
    "engine/ui/Ray.cpp|#include \"engine/core/detail/Slots.h\"|engine/core/detail/ is internal to engine/core/"
    "engine/ui/Ray.cpp|#include \"../scene/Camera.h\"|by their path from the source root"
    "shell/ui/Test.cpp|#include \"tests/support/TempDir.h\"|a layer includes only engine/ and shell/ headers"
    "engine/physics/World.h|#pragma once|engine/physics/ is not in the folder order"
    "shell/core/Chat.cpp|#include \"shell/chat/Room.h\"|shell/chat/ is not in the folder order")
foreach(case IN LISTS _cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 path)
  list(GET parts 1 line)
  list(GET parts 2 reason)
  _put(${path} "${line}")
  _check()
  file(REMOVE ${KEEL_FIXTURE}/${path})
  string(FIND "${out}" "${path}" at_file)
  string(FIND "${out}" "${reason}" at_reason)
  if(rc EQUAL 0 OR at_file EQUAL -1 OR at_reason EQUAL -1)
    message(FATAL_ERROR "planted ${path} with '${line}': expected a failure naming \"${reason}\", got rc ${rc}:\n${out}")
  endif()
endforeach()
