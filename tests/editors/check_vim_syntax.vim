" Run by check_editors.sh: opens sample.drx through the ftdetect and syntax files of
" editors/vim and writes one line per piece whose syntax group is not the expected one
" (or whose piece is missing) to $DRX_VIM_REPORT.
let s:here = expand('<sfile>:p:h')
let s:report = []
execute 'edit ' . fnameescape(s:here . '/sample.drx')
if &filetype !=# 'drx'
  call add(s:report, 'filetype is "' . &filetype . '", not drx')
endif
if &commentstring !=# '{ %s }'
  call add(s:report, 'the drx ftplugin did not set the comment string')
endif
if get(b:, 'current_syntax', '') !=# 'drx'
  call add(s:report, 'the drx syntax did not load')
endif
for s:line in readfile(s:here . '/highlight_cases.tsv')
  if s:line =~# '^#' || s:line ==# ''
    continue
  endif
  let [s:piece, s:group, s:scope] = split(s:line, "\t")
  call cursor(1, 1)
  let s:at = searchpos('\V' . escape(s:piece, '\'), 'cW')
  if s:at[0] == 0
    call add(s:report, s:piece . ': not in sample.drx')
    continue
  endif
  let s:got = synIDattr(synID(s:at[0], s:at[1], 1), 'name')
  if s:got !=# s:group
    call add(s:report, s:piece . ': ' . (s:got ==# '' ? 'no group' : s:got) . ', not ' . s:group)
  endif
endfor
call writefile(s:report, $DRX_VIM_REPORT)
qall!
