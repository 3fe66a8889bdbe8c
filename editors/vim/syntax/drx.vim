" Vim syntax file
" Language:   DRX, the music macro language of Melodraxotron
" Filenames:  *.drx
"
" The header (directive lines and the lines after them) and each channel block
" ("#A" to "#Z") are regions, so that channel commands are coloured only in channels.

if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

syn case match
" Channel blocks run over many lines; songs are small enough to read from the top.
syn sync fromstart

" Comments nest; "#END" ends the song wherever it stands outside a comment.  The compiler
" reads a byte of 0x80 or above with the byte after it: a run of UTF-8 characters with an
" odd number of three-byte ones takes the character after it along, a brace too, and a
" backslash takes the next character.
syn match   drxCommentPair  contained /\%([^\x01-\x7f]\)\@<!\%([\u0080-\u07ff\U00010000-\U0010ffff]*[\u0800-\uffff]\%([\u0080-\u07ff\U00010000-\U0010ffff]*[\u0800-\uffff][\u0080-\u07ff\U00010000-\U0010ffff]*[\u0800-\uffff]\)*[\u0080-\u07ff\U00010000-\U0010ffff]*\)[\x01-\x09\x0b\x0c\x0e-\x7f]/
syn match   drxCommentPair  contained /\\./
syn region  drxComment      start=/{/ skip=/\%([^\x01-\x7f]\)\@<!\%([\u0080-\u07ff\U00010000-\U0010ffff]*[\u0800-\uffff]\%([\u0080-\u07ff\U00010000-\U0010ffff]*[\u0800-\uffff][\u0080-\u07ff\U00010000-\U0010ffff]*[\u0800-\uffff]\)*[\u0080-\u07ff\U00010000-\U0010ffff]*\)[\x01-\x09\x0b\x0c\x0e-\x7f]\|\\./ end=/}/ contains=drxComment,drxTodo,drxCommentPair
syn keyword drxTodo         contained TODO FIXME XXX
syn match   drxBraceError   /}/
syn region  drxEnd          matchgroup=drxEndMarker start=/#END/ end=/\%(\)\@!/

" Header: directives and their arguments.
syn region  drxHeader       matchgroup=drxDirective start=/^\s*#\s*\%(CHANNEL\|TITLE\|WAV\|TABLE\|OCTAVE\|VOLUME\|PRAGMA\)/ end=/^\ze\s*#/ contains=drxTitle,drxWord,drxList,drxNumber,drxComment,drxBraceError,drxEnd,drxTextRepeat
syn region  drxTitle        contained start=/</ skip=/\\./ end=/>/ contains=drxEscape oneline
syn match   drxEscape       contained /\\./
syn keyword drxWord         contained NORMAL REVERSE FAMICOM GAMEBOY
syn region  drxList         contained matchgroup=drxDelimiter start=/,\s*</ end=/>/ contains=drxNumber,drxRamp,drxComment,drxTextRepeat
syn match   drxRamp         contained /[(),]/

" Channel blocks.
syn region  drxChannel      matchgroup=drxChannelName start=/^\s*#\a\ze\%(\s\|{\|$\)/ end=/^\ze\s*#/ contains=@drxCommands,drxComment,drxBraceError,drxEnd
syn cluster drxCommands     contains=drxNote,drxRest,drxTie,drxCommand,drxStep,drxLoop,drxLoopPoint,drxTextRepeat,drxNumber,drxComma,drxStray
syn match   drxStray        contained /[^ \t{}]/
syn match   drxNote         contained /[a-g]\s*[-+#]\?/
syn match   drxRest         contained /r\s*[-+#]\?/
syn match   drxTie          contained /[.^]/
syn match   drxCommand      contained /m\s*p\|n\s*a\|@\s*[vio]\|[@%olqtvpskx]/
syn match   drxStep         contained /[<>()~_]/
syn match   drxLoop         contained /\/\s*:\|:\s*\/\|\//
syn match   drxLoopPoint    contained /\$/
syn match   drxTextRepeat   contained /\[\d*\|[|\]]/
syn match   drxNumber       contained /-\?\d\+/
syn match   drxComma        contained /,/

hi def link drxComment      Comment
hi def link drxCommentPair  Comment
hi def link drxTodo         Todo
hi def link drxBraceError   Error
hi def link drxStray        Error
hi def link drxEnd          Comment
hi def link drxEndMarker    PreProc
hi def link drxDirective    PreProc
hi def link drxTitle        String
hi def link drxEscape       SpecialChar
hi def link drxWord         Constant
hi def link drxDelimiter    Delimiter
hi def link drxRamp         Delimiter
hi def link drxChannelName  Label
hi def link drxNote         Identifier
hi def link drxRest         Special
hi def link drxTie          Operator
hi def link drxCommand      Statement
hi def link drxStep         Operator
hi def link drxLoop         Repeat
hi def link drxLoopPoint    Label
hi def link drxTextRepeat   Repeat
hi def link drxNumber       Number
hi def link drxComma        Delimiter

let b:current_syntax = "drx"

let &cpo = s:cpo_save
unlet s:cpo_save
