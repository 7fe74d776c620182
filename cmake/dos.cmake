# Real-mode DOS programs: C++ and .S compiled by the host g++ with -m16,
# linked flat at 0400h and wrapped in an MZ header by tools/mzwrite.

set(DOS_CXX_FLAGS
  -m16 -march=i386 -Oz -std=c++20 -ffreestanding -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-pic -fno-pie -fno-stack-protector
  -fcf-protection=none -fno-threadsafe-statics -fomit-frame-pointer
  -mregparm=3 -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections
  -flto -malign-data=abi
  -fno-builtin -Wall -Wextra -Wno-missing-field-initializers -Wno-array-bounds -Werror=return-type)
set(DOS_ASM_FLAGS -m16 -Wa,--noexecstack)
set(DOS_LDSCRIPT ${CMAKE_SOURCE_DIR}/cmake/dos.ld)
set(DOS_OUT ${CMAKE_BINARY_DIR}/dos)
file(MAKE_DIRECTORY ${DOS_OUT})
# Every DOS program, for the tests that run them.
add_custom_target(dos_programs ALL)

# Near calls: cmake/near/as, found through -B, makes every near call and
# return 16-bit (callw/retw) in the .S files of a NEAR library and in the
# code a NEAR program's link generates (LTO: the C++ of every library). The
# .S files say calll/retl where they meet C++, so one source serves both.
set(DOS_NEAR_FLAGS -B${CMAKE_SOURCE_DIR}/cmake/near/)

# dos_objects(NAME [NEAR] SOURCES...): an object library built for real mode.
# A library with .S files is built for one convention; without them its
# objects are LTO code that follows the program's.
function(dos_objects NAME)
  cmake_parse_arguments(P "NEAR" "" "" ${ARGN})
  add_library(${NAME} OBJECT ${P_UNPARSED_ARGUMENTS})
  set(asm ${DOS_ASM_FLAGS})
  if(P_NEAR)
    list(APPEND asm ${DOS_NEAR_FLAGS})
  endif()
  target_compile_options(${NAME} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${DOS_CXX_FLAGS}>
    $<$<COMPILE_LANGUAGE:ASM>:${asm}>)
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  set(calls ANY)
  foreach(s ${P_UNPARSED_ARGUMENTS})
    if(s MATCHES "\\.S$")
      set(calls FAR)
      if(P_NEAR)
        set(calls NEAR)
        set_source_files_properties(${s} PROPERTIES OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/near/as)
      endif()
    endif()
  endforeach()
  set_target_properties(${NAME} PROPERTIES DOS_CALLS ${calls})
endfunction()

# dos_program(NAME FILE OBJECTS objlib... [SLACK n] [SP hex] [NEAR] [FIT])
# Links the object libraries into build/dos/FILE; NEAR: with near calls;
# FIT: the header asks DOS for just the block the program keeps.
function(dos_program NAME)
  cmake_parse_arguments(P "NEAR;FIT" "FILE;SLACK;SP" "OBJECTS" ${ARGN})
  set(want FAR)
  set(link "")
  if(P_NEAR)
    set(want NEAR)
    set(link ${DOS_NEAR_FLAGS})
  endif()
  if(NOT P_SLACK)
    set(P_SLACK 1500)
  endif()
  if(NOT P_SP)
    set(P_SP 3F2)
  endif()
  set(fit "")
  if(P_FIT)
    set(fit --fit)
  endif()
  set(objs "")
  foreach(lib ${P_OBJECTS})
    get_target_property(calls ${lib} DOS_CALLS)
    if(NOT calls STREQUAL ANY AND NOT calls STREQUAL want)
      message(FATAL_ERROR "${NAME}: ${lib} has ${calls} calls, the program ${want} ones")
    endif()
    list(APPEND objs $<TARGET_OBJECTS:${lib}>)
  endforeach()
  set(elf ${DOS_OUT}/${NAME}.elf)
  set(bin ${DOS_OUT}/${NAME}.bin)
  add_custom_command(
    OUTPUT ${DOS_OUT}/${P_FILE}
    # Linked through the driver so that -flto optimises the whole program.
    COMMAND ${CMAKE_CXX_COMPILER} ${DOS_CXX_FLAGS} ${link} -nostdlib -static -no-pie
            -Wl,--gc-sections,--no-warn-rwx-segments,--build-id=none,-T,${DOS_LDSCRIPT},-Map,${DOS_OUT}/${NAME}.map
            -o ${elf} ${objs}
    COMMAND objcopy -O binary ${elf} ${bin}
    COMMAND mzwrite ${bin} ${DOS_OUT}/${P_FILE} --sp ${P_SP} --slack ${P_SLACK} --symbols ${elf} ${fit}
    DEPENDS ${objs} ${P_OBJECTS} mzwrite ${DOS_LDSCRIPT} ${CMAKE_SOURCE_DIR}/cmake/near/as
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${NAME} ALL DEPENDS ${DOS_OUT}/${P_FILE})
  # what mzwrite was given, for tests that ask it again
  set_target_properties(${NAME} PROPERTIES DOS_SLACK ${P_SLACK})
  add_dependencies(dos_programs ${NAME})
endfunction()
