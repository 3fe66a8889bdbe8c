" DRX music source (Melodraxotron songs)
autocmd BufNewFile,BufRead *.drx setfiletype drx
