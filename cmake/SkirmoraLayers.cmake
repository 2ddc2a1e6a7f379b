# The layers of the game, and the rule that keeps them apart: a library's
# headers are seen only by the code that links the library.
#
#   ui -> setup -> pilot -> sim, gfx -> audio, input -> state -> platform
#   setup -> net -> state (network play: no SDL, no Qt, and no rules)
#   ice -> net (paths across NATs through libnice; used by setup, ui and the tools)
#   meet -> net (the meeting server's behaviour: the messages, no game)
#   setup, ui -> scenario -> pilot (replay scenarios, read and written)
#   record (recordings' files: masks, hashes and bytes, and the thread that writes
#     them; it links nothing of the game. setup records games into it and plays them)
#
# (pilot, the computer pilots, flies ships through the rules' own state and
# sits above sim only; setup, ui and the tools may use it. scenario sits
# beside setup, for it and what stands above it; net never sees it.)
#
# Each library publishes the headers of its own folder under an include root
# of its own in the build tree, holding links to just those files. A file can
# therefore name "sim/rules.h" only if its target links skirmora_sim; an
# include that runs up the layers fails to compile instead of building a
# cycle.
function(skirmora_publish_headers target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HEADERS")
  if(NOT arg_HEADERS)
    file(GLOB arg_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Made anew at each configure, so a removed header does not linger.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${arg_HEADERS})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()
