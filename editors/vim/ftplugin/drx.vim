" DRX music source: comments are { ... }
if exists("b:did_ftplugin")
  finish
endif
let b:did_ftplugin = 1
setlocal commentstring={\ %s\ }
setlocal comments=s:{,e:}
setlocal matchpairs+=<:>,[:]
let b:undo_ftplugin = "setlocal commentstring< comments< matchpairs<"
