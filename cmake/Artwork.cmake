# The program's picture has one source, packaging/sparks.xpm (the dialogs
# include it as C). At build time ImageMagick's convert scales it and writes
# it as PNG, and icoutils' icotool gathers the sizes into a Windows icon.
set(SPARKS_ICON_XPM ${PROJECT_SOURCE_DIR}/packaging/sparks.xpm)
# Debian's name for ImageMagick 6's convert first, then the usual one.
find_program(SPARKS_CONVERT NAMES convert-im6.q16 convert)
if(NOT SPARKS_CONVERT)
  message(FATAL_ERROR "ImageMagick's convert not found: it makes the icons (scripts/deps.sh run installs it)")
endif()

# PNG32: 8-bit RGBA whatever the picture's colours, as icon themes and icotool take it.
# Each size is scaled by area: the picture's own size is the picture pixel for
# pixel, and whole multiples of it keep its pixels sharp.
function(sparks_icon_png output size)
  add_custom_command(OUTPUT ${output}
    COMMAND ${SPARKS_CONVERT} ${SPARKS_ICON_XPM} -scale ${size}x${size} PNG32:${output}
    DEPENDS ${SPARKS_ICON_XPM} VERBATIM)
endfunction()

# One Windows icon at every size Windows shows from 100 to 200 % scale, each
# 32-bit colour with alpha (and the mask older readers use), the 256-pixel
# image stored as PNG, as Windows expects.
function(sparks_icon_ico output)
  find_program(SPARKS_ICOTOOL icotool)
  if(NOT SPARKS_ICOTOOL)
    message(FATAL_ERROR "icoutils' icotool not found: it makes the Windows icon (scripts/deps.sh run installs it)")
  endif()
  get_filename_component(_dir ${output} DIRECTORY)
  set(_bitmaps "")
  foreach(_size 16 20 24 32 40 48 64 256)
    sparks_icon_png(${_dir}/sparks-${_size}.png ${_size})
    if(_size EQUAL 256)
      set(_largest ${_dir}/sparks-${_size}.png)
    else()
      list(APPEND _bitmaps ${_dir}/sparks-${_size}.png)
    endif()
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND ${SPARKS_ICOTOOL} --create --bit-depth=32 --output=${output} ${_bitmaps} --raw=${_largest}
    DEPENDS ${_bitmaps} ${_largest} VERBATIM)
endfunction()
