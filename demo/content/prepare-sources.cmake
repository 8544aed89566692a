# Prepares the sources of one demo content version in the build folder (run with cmake -P):
#   -DSOURCE=<demo/content> -DTARGET=<generated content sources> [-DOVERLAY=<folder copied over it>]
#   -DMODULE_SOURCE=<demo/module> -DMODULE_TARGET=<generated module sources> -DCONTENT_VERSION=<n>
#   -DORV_PACK=<orv-pack> -DKEY=<private key file>
# The signing key pair is made once with `orv-pack keygen` when KEY does not exist yet; only its
# public half goes into the built-in global configuration (GlobalProto's CodePublicKey). The
# module copy gets Game/ContentVersion.lua, so that every content version ships a module image of
# its own.
foreach(name SOURCE TARGET MODULE_SOURCE MODULE_TARGET CONTENT_VERSION ORV_PACK KEY)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "prepare-sources.cmake: -D${name}=... is missing")
  endif()
endforeach()

if(NOT EXISTS "${KEY}" OR NOT EXISTS "${KEY}.pub")
  get_filename_component(key_folder "${KEY}" DIRECTORY)
  file(MAKE_DIRECTORY "${key_folder}")
  execute_process(COMMAND "${ORV_PACK}" keygen --out "${KEY}" --force RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "orv-pack keygen --out ${KEY} failed")
  endif()
endif()
file(READ "${KEY}.pub" public_key)
string(STRIP "${public_key}" public_key)

file(REMOVE_RECURSE "${TARGET}")
file(MAKE_DIRECTORY "${TARGET}")
file(COPY "${SOURCE}/" DESTINATION "${TARGET}" PATTERN "v2" EXCLUDE PATTERN "prepare-sources.cmake" EXCLUDE)
if(DEFINED OVERLAY)
  # file(COPY) skips a file whose copy has the same time stamp, which a fresh checkout gives the
  # base file and its overlay alike: the base copies go first.
  file(GLOB_RECURSE overlay_files RELATIVE "${OVERLAY}" "${OVERLAY}/*")
  foreach(file IN LISTS overlay_files)
    file(REMOVE "${TARGET}/${file}")
  endforeach()
  file(COPY "${OVERLAY}/" DESTINATION "${TARGET}")
endif()
file(READ "${TARGET}/kv/GlobalProto.json" global)
string(JSON global SET "${global}" CodePublicKey "\"${public_key}\"")
file(WRITE "${TARGET}/kv/GlobalProto.json" "${global}\n")

file(REMOVE_RECURSE "${MODULE_TARGET}")
file(MAKE_DIRECTORY "${MODULE_TARGET}")
file(COPY "${MODULE_SOURCE}/" DESTINATION "${MODULE_TARGET}")
file(WRITE "${MODULE_TARGET}/Game/ContentVersion.lua"
     "-- The content version this module image was built for.\nreturn ${CONTENT_VERSION}\n")
