# Run after the program is linked: writes it again without its .comment
# section (the names and versions of the compilers of every object linked
# in, which nothing reads at run time and packages go without).
# Usage: cmake -DOBJCOPY=TOOL -DPROGRAM=FILE -P remove-comment.cmake
#
# The copy goes to a file of its own and replaces the program only when the
# tool succeeded: an objcopy that cannot rewrite this program (LLVM's 14
# rejects the relocation section of a static one) leaves it as linked.
set(copy "${PROGRAM}.without-comment")
execute_process(COMMAND "${OBJCOPY}" --remove-section=.comment "${PROGRAM}" "${copy}"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(status EQUAL 0)
  file(RENAME "${copy}" "${PROGRAM}")
else()
  file(REMOVE "${copy}")
  string(STRIP "${errors}" errors)
  message(STATUS "The .comment section stays in ${PROGRAM}: ${OBJCOPY} failed (${errors})")
endif()
